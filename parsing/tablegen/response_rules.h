// The rules of the response grammar, the source of parsing/scanner_tables.h.
//
// Two start conditions: Initial, the condition of a new scanner, whose one
// rule takes the first byte that can start a response; and Response, kept for
// the rest of the scanner's life. The actions of the rules are the response
// scanner's (parsing/response_scanner.cpp), looked up by rule number.
#pragma once

#include "parsing/tablegen/automaton_builder.h"

namespace qf::tablegen {

inline Grammar responseGrammar() {
    // Control characters other than line feed (carriage return and tab among
    // them) and the space.
    const Pattern blank = set(bytes(0x00, 0x09) | bytes(0x0B, 0x20));
    const Pattern sign = set(anyOf("+-"));
    const Pattern digit = set(bytes('0', '9'));
    const Pattern point = set(byte('.'));
    const Pattern exponentLetter = set(anyOf("Ee"));
    const ByteSet ascii = bytes(0x00, 0x7F);

    const Pattern integer = star(blank) + optional(sign) + star(blank) + plus(digit) + star(blank);
    // The second form takes no blanks after its digits.
    const Pattern real =
        (plus(digit) + point + star(digit) + star(blank)) |
        (star(blank) + optional(sign) + star(blank) + star(digit) + point + plus(digit));
    const Pattern exponentForm = (integer | real) + exponentLetter + star(blank) +
                                 optional(sign + star(blank)) + plus(digit) + star(blank);

    Grammar g;
    g.conditions = {"Initial", "Response"};
    g.rules = {
        {"Initial", "Initial", set(ascii & ~byte('\n')), "one byte 0x00-0x7F other than LF"},
        {"Integer", "Response", integer, "blank* sign? blank* digit+ blank*"},
        {"Separator", "Response", set(byte(',')), "\",\""},
        {"Real", "Response", real,
         "digit+ \".\" digit* blank* | blank* sign? blank* digit* \".\" digit+"},
        {"Exponent", "Response", exponentForm,
         "(integer | real) [Ee] blank* (sign blank*)? digit+ blank*"},
        {"Newline", "Response", set(byte('\n')), "LF"},
        {"Text", "Response", set(ascii & ~anyOf("\n\r,")),
         "one byte 0x00-0x7F other than LF, CR and \",\""},
    };
    return g;
}

}  // namespace qf::tablegen
