#pragma once
// The text transformations of the language store, kept apart from its state so that they
// can be checked on their own.

#include <string>
#include <string_view>

namespace linovex::lang {

// decodeEscapes: four passes in this order, each replacing until no occurrence is left:
// "\\" -> '\', "\t" -> tab, "\r" -> carriage return, "\n" -> line feed. So a run of
// backslashes shrinks to one, and a backslash left by the first pass pairs with a
// following t, r or n.
void decodeEscapes(std::string& text);

// encodeEscapes: the form a value is written in: every backslash doubled, then tab, carriage
// return and line feed written as \t, \r and \n.
std::string encodeEscapes(std::string_view text);

// applyColonRule: -1 leaves text alone; 0 removes one trailing ':'; 1 appends ':' unless text
// ends with one (an empty text becomes ":") and only while text stays within maxLength.
void applyColonRule(std::string& text, int colonRule, std::size_t maxLength);

// removeFirstAmpersand: removes the first '&' (a menu mnemonic marker), if any.
void removeFirstAmpersand(std::string& text);

// markCollected: upper-cases the ASCII letters, then puts every run from a '%' up to the next
// blank (or the end) back into lower case, so that format directives keep working.
void markCollected(std::string& text);

// textKey: the key of a text number in a language file: its decimal form, "Info" for 9999.
std::string textKey(int number);

// sectionName: the section table's row for a section number; "" for an empty or unknown row.
std::string_view sectionName(int section);

}  // namespace linovex::lang
