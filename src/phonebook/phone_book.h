#pragma once
#include <cstdint>

#include "util/export.h"

// The sibling product's phone book telbook.dat, read into a singly linked list, and the
// number lookups on it. Texts are 8-bit Windows-1252 bytes, zero-terminated.

// Sizes of the node's text fields, terminator included.
#define NRLIST_NAME_SIZE 31
#define NRLIST_NUMBER_SIZE 31
#define NRLIST_SECOND_NUMBER_SIZE 41
// NRLIST_ACTION_SIZE: the call action buffer that NRLISTSearch and NRLISTSearchExact fill.
#define NRLIST_ACTION_SIZE 260

// NRLIST: one phone book entry; the list keeps the order of the file.
// (Spelled so that C callers can use it as it stands.)
typedef struct NRLIST {
    char name[NRLIST_NAME_SIZE];
    char number[NRLIST_NUMBER_SIZE];               // after NummernFilter
    char secondNumber[NRLIST_SECOND_NUMBER_SIZE];  // after NummernFilter
    struct NRLIST* next;
} NRLIST;

// NRLISTRead: empties both search slots, frees oldList, and reads "telbook.dat" of
// phoneBookFolder (name matched without regard to case) into a new list; the line-access
// digit for second numbers comes from sms.ini in settingsFolder. date and time (either may
// be null) receive the file's modification time in packed DOS form, local time; both 0 when
// the file is missing or cannot be opened. Returns null for an empty list.
LINOVEX_API NRLIST* NRLISTRead(const char* settingsFolder, const char* phoneBookFolder, NRLIST* oldList,
                               std::uint16_t* date, std::uint16_t* time);

// NRLISTFree: frees every node of list (null allowed).
LINOVEX_API void NRLISTFree(NRLIST* list);

// NRLISTCheck: when telbook.dat exists and its packed modification date or time differs from
// *date / *time, reads it again with NRLISTRead (freeing list, updating *date and *time) and
// returns the new list; otherwise returns list unchanged, also when the file has gone or
// date or time is null.
LINOVEX_API NRLIST* NRLISTCheck(const char* settingsFolder, const char* phoneBookFolder, NRLIST* list,
                                std::uint16_t* date, std::uint16_t* time);

// NRLISTSearch: looks up number (line-access digit and call-by-call prefix removed first)
// for the given slot (0 or 1). Returns 2 with the entry's name in name for an exact match
// (also when the slot remembers one), 1 with the name of the best partial match when slot is
// not 0, 0 otherwise with name empty. name holds NRLIST_NAME_SIZE bytes; action (may be null)
// NRLIST_ACTION_SIZE bytes and is filled when withAction is set and nothing matched exactly.
// Any other slot finds nothing and returns 0.
LINOVEX_API int NRLISTSearch(int channel, const char* settingsFolder, const char* phoneBookFolder, NRLIST* list,
                             const char* number, char* name, const char* ownNumber, char* action, bool withAction,
                             int slot);

// NRLISTSearchExact: walks list for number. An entry whose number equals it ends the walk:
// the entry goes into the slot, its name into name, result true. Entries whose number begins
// it, or whose second number equals it, become the search's best partial match (read by
// NRLISTSearch). Without an exact match the call action is built into action when withAction
// is set, action is emptied when it is not, and the result is false. phoneBookFolder is not used.
LINOVEX_API bool NRLISTSearchExact(int channel, const char* phoneBookFolder, NRLIST* list, const char* number,
                                   char* name, const char* ownNumber, char* action, bool withAction, int slot);

// NummernFilter: keeps the characters 0-9 * # ; anywhere and '-' as the very first character,
// removes every other character in place, and returns text (null gives null).
LINOVEX_API char* NummernFilter(char* text);

// GetAmtsKennziffer: the PBX line-access digit, the first character of key "Amt" in section
// "Telefon" of sms.ini (gateway.ini when gateway is set) in settingsFolder; 0 for none.
// A value read less than 30 s (tick count) ago is given again without reading, whatever
// folder and switch are passed.
LINOVEX_API char GetAmtsKennziffer(const char* settingsFolder, bool gateway);

namespace linovex {
// lineAccessDigitAt: GetAmtsKennziffer with the memory's age taken from the tick count now
// (milliseconds) instead of the machine's tick count.
char lineAccessDigitAt(const char* settingsFolder, bool gateway, std::uint32_t now);
// forgetAmtsKennziffer: drops the remembered line-access digit (tests only).
void forgetAmtsKennziffer();
}  // namespace linovex
