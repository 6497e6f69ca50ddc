// The line format of the recorded VARIANT coercion cases (tests/data/oracle/vct.txt):
// reading a case's input, building its source VARIANT, and printing a result exactly
// as the recording does, so that our answers can be compared with it line by line.
//
//   input:   SRC VALUE TGT            e.g. 5 0x3ff8000000000000 8, 8 "1,234.5" 3
//   output:  <input> => hr=0x80020005(DISP_E_TYPEMISMATCH) vt=0(EMPTY) val=-
//   directives: @mode ex|plain|inplace|copy|copyind, @lcid N, @flags N
//               (@@... applies a directive without echoing it)
//
// Tokens, strings and numbers are read, and answers printed, in the notation all
// the recordings share (tests/support/oracle_text.h, oracle_print.h).
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "quillform/oleauto.h"

namespace qf::test::vct {

enum class Mode { ex, plain, inplace, copy, copyind };

// The directives in force for a case.
struct Directives {
    Mode mode = Mode::ex;
    LCID lcid = 1033;
    USHORT flags = 0;
    bool operator==(const Directives&) const = default;
};

// Applies one "@key value" directive line; false when it is not one.
bool applyDirective(std::string_view line, Directives& d);
// The directives that differ from the defaults, as "@mode x @lcid n @flags n ".
std::string describe(const Directives& d);

// A source VARIANT built from a VALUE token. It owns what it points to: BSTRs,
// arrays and the storage behind by-reference values (which a conversion in place
// may leave unreferenced), and frees it all when destroyed.
class CaseValue {
  public:
    CaseValue();
    ~CaseValue();
    CaseValue(const CaseValue&) = delete;
    CaseValue& operator=(const CaseValue&) = delete;

    // Builds the VARIANT of type vt; an error text when the token does not fit.
    std::optional<std::string> build(VARTYPE vt, const std::string& token);
    VARIANT& get() { return v_; }

  private:
    struct Storage;
    std::optional<std::string> fill(VARTYPE t, const std::string& token, Storage& st);
    std::optional<std::string> buildInto(VARTYPE vt, const std::string& token, VARIANT& v);

    VARIANT v_;
    std::vector<std::pair<VARTYPE, std::unique_ptr<Storage>>> byref_;
};

// One case run through our platform: the text after "=>", e.g.
// "hr=0x00000000(S_OK) vt=3(I4) val=42", for the input "SRC VALUE TGT" under d,
// or "BADCASE <reason>".
std::string run(const Directives& d, std::string_view input);

// A line without the blanks at its ends (and a carriage return at its end).
std::string trimmed(std::string s);

// Copies a recording from in to out with our answers after each case's " => "
// instead of the recorded ones (a case without answers gets ours), keeping its
// comments and directives, so that the two can be compared with a plain diff.
void writeOurAnswers(std::istream& in, std::ostream& out);

}  // namespace qf::test::vct
