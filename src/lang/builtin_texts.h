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

// Section ZEL: the call list window (numbers from 100 on).
inline constexpr BuiltInText kCallListCaption{kSectionZel, 100, "Anrufliste"};
inline constexpr BuiltInText kCallListTime{kSectionZel, 101, "Zeit"};
inline constexpr BuiltInText kCallListDirection{kSectionZel, 102, "Richtung"};
inline constexpr BuiltInText kCallListOwn{kSectionZel, 103, "Eigene Nummer"};
inline constexpr BuiltInText kCallListRemote{kSectionZel, 104, "Gegenstelle"};
inline constexpr BuiltInText kCallListName{kSectionZel, 105, "Name"};
inline constexpr BuiltInText kCallListDuration{kSectionZel, 106, "Dauer"};
inline constexpr BuiltInText kCallListResult{kSectionZel, 107, "Ergebnis"};
inline constexpr BuiltInText kCallListIncoming{kSectionZel, 108, "kommend"};
inline constexpr BuiltInText kCallListOutgoing{kSectionZel, 109, "gehend"};
inline constexpr BuiltInText kCallListAnswered{kSectionZel, 110, "angenommen"};
inline constexpr BuiltInText kCallListMissed{kSectionZel, 111, "verpasst"};
inline constexpr BuiltInText kCallListBusy{kSectionZel, 112, "besetzt"};
inline constexpr BuiltInText kCallListSearch{kSectionZel, 113, "Nummer oder Name suchen"};
inline constexpr BuiltInText kCallListShowIncoming{kSectionZel, 114, "Kommende"};
inline constexpr BuiltInText kCallListShowOutgoing{kSectionZel, 115, "Gehende"};
inline constexpr BuiltInText kCallListShowMissed{kSectionZel, 116, "Verpasste"};
inline constexpr BuiltInText kCallListEveryOwn{kSectionZel, 117, "Alle eigenen Nummern"};
inline constexpr BuiltInText kCallListToday{kSectionZel, 118, "Heute"};
inline constexpr BuiltInText kCallListYesterday{kSectionZel, 119, "Gestern"};
inline constexpr BuiltInText kCallListWeek{kSectionZel, 120, "Diese Woche"};
inline constexpr BuiltInText kCallListMonth{kSectionZel, 121, "Dieser Monat"};
inline constexpr BuiltInText kCallListYear{kSectionZel, 122, "Dieses Jahr"};
inline constexpr BuiltInText kCallListAllTime{kSectionZel, 123, "Alle Zeiten"};
inline constexpr BuiltInText kCallListCopyNumber{kSectionZel, 124, "Nummer kopieren"};
inline constexpr BuiltInText kCallListCopyLine{kSectionZel, 125, "Zeile kopieren"};
inline constexpr BuiltInText kCallListSameNumber{kSectionZel, 126, "Alle Anrufe mit dieser Nummer"};
inline constexpr BuiltInText kCallListExport{kSectionZel, 127, "Als CSV exportieren..."};
inline constexpr BuiltInText kCallListTabList{kSectionZel, 128, "&Liste"};
inline constexpr BuiltInText kCallListTabChart{kSectionZel, 129, "&Diagramm"};
inline constexpr BuiltInText kCallListPerDay{kSectionZel, 130, "Anrufe pro Tag"};
inline constexpr BuiltInText kCallListTopTen{kSectionZel, 131, "Die zehn h\xE4ufigsten Anrufer"};
inline constexpr BuiltInText kCallListCalls{kSectionZel, 132, "Anrufe"};
inline constexpr BuiltInText kCallListCount{kSectionZel, 133, "%s Anrufe"};
inline constexpr BuiltInText kCallListNoHistory{kSectionZel, 134,
                                               "Die Anrufe werden nicht gespeichert (History=0): keine Anrufliste."};
inline constexpr BuiltInText kCallListUnreadable{kSectionZel, 135, "Die Anrufliste kann nicht gelesen werden: %s"};
inline constexpr BuiltInText kCallListExportFailed{kSectionZel, 136, "Der Export ist fehlgeschlagen: %s"};
inline constexpr BuiltInText kCallListCsvFiles{kSectionZel, 137, "CSV-Dateien (*.csv)"};
inline constexpr BuiltInText kCallListPeriod{kSectionZel, 138, "Zeitraum"};
inline constexpr BuiltInText kMenuCallList{kSectionZelMenue, 5, "&Anrufliste"};
inline constexpr BuiltInText kTrayCallList{kSectionZel, 139, "Anrufliste", kResultBuffer1, kColonKeep, true};
inline constexpr BuiltInText kCallListAllCalls{kSectionZel, 140, "Alle Anrufe"};
inline constexpr BuiltInText kCallListNumberFilter{kSectionZel, 141, "Nummer %s \xD7"};
inline constexpr BuiltInText kCallListOneCall{kSectionZel, 142, "1 Anruf"};
// Section ZEL: the missed calls not yet seen, in the tray's tooltip (%s: their count; numbers
// from 150 on).
inline constexpr BuiltInText kMissedCallOne{kSectionZel, 150, "%s verpasster Anruf"};
inline constexpr BuiltInText kMissedCallsMany{kSectionZel, 151, "%s verpasste Anrufe"};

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
    kCallListCaption, kCallListTime, kCallListDirection, kCallListOwn, kCallListRemote, kCallListName,
    kCallListDuration, kCallListResult, kCallListIncoming, kCallListOutgoing, kCallListAnswered, kCallListMissed,
    kCallListBusy, kCallListSearch, kCallListShowIncoming, kCallListShowOutgoing, kCallListShowMissed,
    kCallListEveryOwn, kCallListToday, kCallListYesterday, kCallListWeek, kCallListMonth, kCallListYear,
    kCallListAllTime, kCallListCopyNumber, kCallListCopyLine, kCallListSameNumber, kCallListExport,
    kCallListTabList, kCallListTabChart, kCallListPerDay, kCallListTopTen, kCallListCalls, kCallListCount,
    kCallListNoHistory, kCallListUnreadable, kCallListExportFailed, kCallListCsvFiles, kCallListPeriod,
    kMenuCallList, kTrayCallList, kCallListAllCalls, kCallListNumberFilter, kCallListOneCall,
    kMissedCallOne, kMissedCallsMany,
};

}  // namespace texts

}  // namespace linovex
