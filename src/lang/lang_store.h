#pragma once
// The language string store: every text the monitor shows is asked for by a section
// number and a text number together with its built-in German text. The store answers
// from the language file chosen once at start-up, or with the built-in text when no
// language file is in use. Texts are zero-terminated Windows-1252 strings.
//
// Only the user-interface thread uses the store; it keeps no lock.

#include "util/export.h"

namespace linovex {

// Rows of the section table that the monitor asks for (the row index is the section number).
inline constexpr int kSectionCommon = 0;     // "common": error box title, help messages, main menu
inline constexpr int kSectionLib = 1;        // "lib": About dialog texts
inline constexpr int kSectionCapi = 15;      // "CAPI": CAPI info, cause and service texts
inline constexpr int kSectionHelpFiles = 22; // "HELPFILES": help file names
inline constexpr int kSectionZel = 37;       // "ZEL": the monitor's own texts
inline constexpr int kSectionZelMenue = 38;  // "ZEL-MENUE": the monitor's own main-menu items
inline constexpr int kSectionCount = 50;

// Text number whose key is "Info" instead of its decimal form.
inline constexpr int kInfoTextNumber = 9999;

// Colon rules of LSS.
inline constexpr int kColonKeep = -1;   // the end of the text is left alone
inline constexpr int kColonRemove = 0;  // a trailing ':' is removed
inline constexpr int kColonAppend = 1;  // ':' is appended unless the text ends with one

// Result buffers of LSS; any other number means buffer 1.
inline constexpr int kResultBuffer1 = 1;
inline constexpr int kResultBuffer2 = 2;
inline constexpr int kResultBuffer3 = 3;
inline constexpr int kResultBuffer4 = 4;
inline constexpr int kResultBufferCount = 4;
// Capacity of one result buffer; a text holds at most one character less.
inline constexpr int kResultBufferSize = 512;
// Capacity of the help-name buffer.
inline constexpr int kHelpNameSize = 260;

}  // namespace linovex

// LS_init: chooses the language file once at start-up. folder is the monitor's folder ending
// in '/' ("" or null: the current folder), extension the language files' extension ("LX"),
// language a language name or null (then ORBALINK.INI in folder, section Common, and the
// user profile, section Kestrova, key Language, decide; "<deutsch>" by default), pickFirst
// lets a built-in choice ("<...") that the user never made take the first language file of
// the folder ("" or null counts as no name). The file is folder + name + "." + extension,
// matched without regard to case; an empty name, a built-in one or one holding '/' names
// none. Returns true when a language file is in use; false leaves the store inactive.
LINOVEX_API bool LS_init(const char* folder, const char* extension, const char* language, bool pickFirst);

// LSS: the text of section and number. Inactive store: builtIn itself, untouched ("" for
// null). Active: the language file's value (at most 511 characters), or builtIn when the key
// is missing or the section table does not name the section; escapes decoded, then the colon
// rule and the ampersand switch (first '&' removed) applied, in result buffer 2, 3 or 4 as
// asked, else buffer 1. The result stays valid until the next call with the same buffer.
LINOVEX_API const char* LSS(int section, int number, const char* builtIn, int buffer, int colonRule,
                            bool removeAmpersand);

// LS_Help: the help file name of the chosen language: with a help letter, e.g. 'E',
// LINOVEX.HTM becomes LINOVEXE.HTM (in a buffer of the store, valid until the next call).
// Without a help letter, for a name without a point, or when the result would not fit
// in 259 characters: fileName itself.
LINOVEX_API const char* LS_Help(const char* fileName);

// LS_isActive: true when LS_init found a language file.
LINOVEX_API bool LS_isActive();
