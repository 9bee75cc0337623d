#pragma once
// The built-in German texts the monitor asks the language store for, with the section,
// number, result buffer, colon rule and ampersand switch each is fetched with. Windows-1252
// bytes. Relabel texts (captions and menu items changed in place) are the texts the
// desktop's windows are built with.

#include <array>
#include <string>
#include <string_view>

#include "lang/lang_store.h"

namespace linovex {

struct BuiltInText {
    int section;
    int number;
    const char* text;
    int buffer = kResultBuffer1;
    int colonRule = kColonKeep;
    bool removeAmpersand = false;
};

// fetchText: LSS with the text's own section, number, buffer, colon rule and ampersand switch.
const char* fetchText(const BuiltInText& text);
// fetchText: the same into another result buffer (when a caller needs several texts at once).
const char* fetchText(const BuiltInText& text, int buffer);
// fillText: the text with its first "%s" replaced by value. Never a format: a language file is
// outside input, and any other '%' in it stays as it is.
std::string fillText(const BuiltInText& text, std::string_view value);

namespace texts {

// Section common.
inline constexpr BuiltInText kErrorTitle{kSectionCommon, 1, "Fehler", kResultBuffer2};
inline constexpr BuiltInText kCloseButton{kSectionCommon, 5, "&Schlie\xDF" "en"};
inline constexpr BuiltInText kNoBrowser{kSectionCommon, 8, "Kein HTML-Browser gefunden.", kResultBuffer2};
inline constexpr BuiltInText kHelpFileMissing{kSectionCommon, 9, "Hilfedatei wurde nicht gefunden.", kResultBuffer3};
inline constexpr BuiltInText kMenuHelp{kSectionCommon, 15, "&Hilfe"};
inline constexpr BuiltInText kMenuContents{kSectionCommon, 29, "&Inhalt"};
inline constexpr BuiltInText kMenuAbout{kSectionCommon, 30, "Info &\xFC" "ber..."};
inline constexpr BuiltInText kMenuFile{kSectionCommon, 31, "&Datei"};
inline constexpr BuiltInText kMenuExit{kSectionCommon, 32, "&Beenden"};
inline constexpr BuiltInText kAboutExtraLine{kSectionCommon, kInfoTextNumber, ""};

// Section lib.
inline constexpr BuiltInText kVersionWord{kSectionLib, 20, "Version"};
inline constexpr BuiltInText kAboutCaption{kSectionLib, 24, "Info \xFC" "ber Linovex"};

// Section HELPFILES.
inline constexpr BuiltInText kHelpFileName{kSectionHelpFiles, 1, "LINOVEX.HTM"};

// Section ZEL: start-up errors and the premium-rate alarm.
inline constexpr BuiltInText kCapiNotInstalled{kSectionZel, 1, "CAPI 2.0 ist nicht installiert!"};
inline constexpr BuiltInText kNoSuitableAdapter{
    kSectionZel, 2, "Dieses Programm funktioniert nur mit ISDN-Karten von AVM, SciTel, Gerdes und Formula-n."};
inline constexpr BuiltInText kRegistrationFailed{kSectionZel, 3,
                                                 "Registrierung bei der Capi 2.0 fehlgeschlagen!\nFehlercode"};
inline constexpr BuiltInText kPremiumAlarm{kSectionZel, 4, "Anruf entdeckt!"};

// Section ZEL: channel states.
inline constexpr BuiltInText kStateFree{kSectionZel, 5, "frei"};
inline constexpr BuiltInText kStateRinging{kSectionZel, 6, "klingelt"};
inline constexpr BuiltInText kStateDialling{kSectionZel, 7, "ruft"};
inline constexpr BuiltInText kStateBusy{kSectionZel, 8, "belegt"};
inline constexpr BuiltInText kStateWaiting{kSectionZel, 9, "wartet"};

// Section ZEL: list column headers.
inline constexpr BuiltInText kColumnStatus{kSectionZel, 10, "Status"};
inline constexpr BuiltInText kColumnMsn{kSectionZel, 11, "MSN"};
inline constexpr BuiltInText kColumnRemote{kSectionZel, 12, "Gegenstelle"};
inline constexpr BuiltInText kColumnName{kSectionZel, 13, "Name"};
inline constexpr BuiltInText kColumnService{kSectionZel, 14, "Dienst"};

// Section ZEL: tray menu entries (menu markers removed).
inline constexpr BuiltInText kTrayRestore{kSectionZel, 15, "Wiederherstellen", kResultBuffer1, kColonKeep, true};
inline constexpr BuiltInText kTrayLog{kSectionZel, 16, "Protokoll", kResultBuffer1, kColonKeep, true};
inline constexpr BuiltInText kTrayTrace{kSectionZel, 17, "Trace anzeigen", kResultBuffer1, kColonKeep, true};
inline constexpr BuiltInText kTrayReset{kSectionZel, 18, "R\xFC" "cksetzen", kResultBuffer1, kColonKeep, true};
inline constexpr BuiltInText kTrayManual{kSectionZel, 19, "Handbuch", kResultBuffer1, kColonKeep, true};
// The one number between the manual and the exit entry that no other ZEL text uses.
inline constexpr BuiltInText kTrayInformation{kSectionZel, 20, "Information", kResultBuffer1, kColonKeep, true};
inline constexpr BuiltInText kTrayExit{kSectionZel, 21, "Beenden", kResultBuffer1, kColonKeep, true};

// Section ZEL: questions and status texts.
inline constexpr BuiltInText kAskDeleteLog{kSectionZel, 22, "Wollen Sie das Protokoll wirklich l\xF6schen?"};
inline constexpr BuiltInText kAskExit{kSectionZel, 23, "Wollen Sie Linovex wirklich beenden?"};
inline constexpr BuiltInText kClearedLocally{kSectionZel, 24, "lokal getrennt"};
inline constexpr BuiltInText kAskDeleteTrace{kSectionZel, 31,
                                             "Wollen Sie auch die aktuelle Trace-Datei l\xF6schen?"};

// Section ZEL: texts of this program's own (numbers from 60 on).
inline constexpr BuiltInText kAnotherMonitorRuns{
    kSectionZel, 60,
    "Ein anderer Monitor f\xFCr das Protokoll in %s l\xE4uft bereits (zum Beispiel der Dienst "
    "linovex-headless). Beenden Sie ihn (systemctl --user stop linovex-headless) oder starten Sie "
    "Linovex mit --folder und einem anderen Ordner."};

// Section ZEL: the desktop notifications of incoming calls (%s: a name or number, a time).
inline constexpr BuiltInText kNotifyCallFrom{kSectionZel, 61, "Anruf von %s"};
inline constexpr BuiltInText kNotifyMissed{kSectionZel, 62, "Anruf verpasst: %s"};
inline constexpr BuiltInText kNotifyTo{kSectionZel, 63, "an %s"};
inline constexpr BuiltInText kNotifyAt{kSectionZel, 64, "um %s Uhr"};
inline constexpr BuiltInText kNotifyUnknown{kSectionZel, 65, "Unbekannt"};

// Section ZEL: the status line's warning of a program that takes the trace away, and the
// dial-up field (%s: the program's or the connection's name).
inline constexpr BuiltInText kConflictWarning{kSectionZel, 66, "Problem: %s!"};
inline constexpr BuiltInText kDialUpOnline{kSectionZel, 67, "online: %s"};
inline constexpr BuiltInText kDialUpDialling{kSectionZel, 68, "w\xE4hlt: %s"};
inline constexpr BuiltInText kDialUpOffline{kSectionZel, 69, "RAS offline"};

// Section ZEL: the boxes of a document that cannot be opened.
inline constexpr BuiltInText kFileNotFound{kSectionZel, 70,
                                           "Die angegebene Datei wurde nicht gefunden. Sie wurde evt. schon von "
                                           "Ihnen gel\xF6scht."};
inline constexpr BuiltInText kNoProgram{kSectionZel, 71,
                                        "Es wurde keine passende Applikation zum Anzeigen der angegebenen Datei "
                                        "gefunden.\nInstallieren Sie bitte eine passende Anwendung und versuchen Sie "
                                        "es erneut."};

// Section ZEL: the missed calls not yet seen (the tray's tooltip; %s: their count) and the
// missed-call notification's action that opens the call list at the call (numbers from 150 on).
inline constexpr BuiltInText kMissedCallOne{kSectionZel, 150, "%s verpasster Anruf"};
inline constexpr BuiltInText kMissedCallsMany{kSectionZel, 151, "%s verpasste Anrufe"};
inline constexpr BuiltInText kNotifyOpenCallList{kSectionZel, 152, "Anrufliste"};

// Section ZEL: option check boxes (relabelled).
inline constexpr BuiltInText kBoxPopupIn{kSectionZel, 25, "Popup (in)"};
inline constexpr BuiltInText kBoxPopupOut{kSectionZel, 26, "Popup (out)"};
inline constexpr BuiltInText kBoxSound{kSectionZel, 27, "Sound"};
inline constexpr BuiltInText kBoxTrace{kSectionZel, 28, "Trace"};
inline constexpr BuiltInText kBoxLog{kSectionZel, 29, "Protokoll"};
inline constexpr BuiltInText kBoxClock{kSectionZel, 30, "Uhr"};

// Section ZEL-MENUE: the monitor's main-menu items (relabelled).
inline constexpr BuiltInText kMenuLog{kSectionZelMenue, 1, "&Protokoll"};
inline constexpr BuiltInText kMenuDeleteLog{kSectionZelMenue, 2, "Protokoll &l\xF6schen"};
inline constexpr BuiltInText kMenuShowTrace{kSectionZelMenue, 3, "&Trace-Datei anzeigen"};
inline constexpr BuiltInText kMenuReset{kSectionZelMenue, 4, "&R\xFC" "cksetzen"};

// Every text above, for checks over all of them and for writing a complete language file.
inline constexpr std::array kAll{
    kErrorTitle,      kCloseButton,      kNoBrowser,       kHelpFileMissing,  kMenuHelp,          kMenuContents,
    kMenuAbout,       kMenuFile,         kMenuExit,        kAboutExtraLine,   kVersionWord,       kAboutCaption,
    kHelpFileName,    kCapiNotInstalled, kNoSuitableAdapter, kRegistrationFailed, kPremiumAlarm,  kStateFree,
    kStateRinging,    kStateDialling,    kStateBusy,       kStateWaiting,     kColumnStatus,      kColumnMsn,
    kColumnRemote,    kColumnName,       kColumnService,   kTrayRestore,      kTrayLog,           kTrayTrace,
    kTrayReset,       kTrayManual,       kTrayInformation, kTrayExit,         kAskDeleteLog,      kAskExit,
    kClearedLocally,  kAskDeleteTrace,   kBoxPopupIn,      kBoxPopupOut,      kBoxSound,          kBoxTrace,
    kBoxLog,          kBoxClock,         kMenuLog,         kMenuDeleteLog,    kMenuShowTrace,     kMenuReset,
    kAnotherMonitorRuns, kNotifyCallFrom, kNotifyMissed, kNotifyTo, kNotifyAt, kNotifyUnknown,
    kConflictWarning, kDialUpOnline, kDialUpDialling, kDialUpOffline, kFileNotFound, kNoProgram,
    kMissedCallOne, kMissedCallsMany, kNotifyOpenCallList,
};

}  // namespace texts

}  // namespace linovex
