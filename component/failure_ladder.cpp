#include "component/failure_ladder.h"

#include "errors/loc_com_error.h"
#include "errors/messages.h"
#include "errors/win32_error.h"
#include "quillform/formattedio.h"

namespace qf {

namespace {

void clearStreams(const MemberLadder& ladder, std::ios* input, std::ios* output) {
    const bool in =
        ladder.cleared == ClearedStreams::Input || ladder.cleared == ClearedStreams::Both;
    const bool out =
        ladder.cleared == ClearedStreams::Output || ladder.cleared == ClearedStreams::Both;
    if (in && input) input->clear();
    if (out && output) output->clear();
}

bool has(const MemberLadder& ladder, LadderRow row) {
    return (ladder.rows & row) != 0;
}

// The row's result, with the streams that the row itself clears.
HRESULT translateRow(const MemberLadder& ladder, std::ios* input, std::ios* output) noexcept {
    try {
        try {
            throw;
        } catch (const bad_pointer&) {
            if (!has(ladder, LadderRow_BadPointer)) return E_UNEXPECTED;
            return E_POINTER;
        } catch (const win32_error& e) {
            if (!has(ladder, LadderRow_Win32)) return E_UNEXPECTED;
            return loc_com_error(e, msg::memberEdgeHelpContext, IID_FormattedIO).set_error_info();
        } catch (const loc_com_error& e) {
            if (!has(ladder, LadderRow_LocCom)) return E_UNEXPECTED;
            clearStreams(ladder, input, output);
            return e.set_error_info();
        } catch (const _com_error& e) {
            if (!has(ladder, LadderRow_ComError)) return E_UNEXPECTED;
            clearStreams(ladder, input, output);
            return loc_com_error(e, IID_FormattedIO).set_error_info();
        }
    } catch (...) {
        // Anything else, and a failure to build the error object itself.
        return E_UNEXPECTED;
    }
}

}  // namespace

HRESULT translateCurrentFailure(const MemberLadder& ladder, std::ios* input,
                                std::ios* output) noexcept {
    const HRESULT hr = translateRow(ladder, input, output);
    if (ladder.clearsOnEveryFailure) clearStreams(ladder, input, output);
    return hr;
}

}  // namespace qf
