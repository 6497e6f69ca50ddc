// The instrument message resource as the transport uses it: the interface and
// the read statuses come from its client header; here the calls that raise
// the resource's failure with its own error object.
#pragma once

#include "errors/loc_com_error.h"
#include "quillform/holders.h"
#include "quillform/message_resource.h"

namespace qf {

// Makes one call on the resource and raises its failure: its HRESULT with the
// error object that the resource left for the calling thread. The thread's
// earlier error object is set aside during the call, so that a resource that
// fails without leaving one is never paired with an older failure's object;
// after a success it is put back.
template <class Call>
void callResource(Call&& call) {
    com_ptr<IErrorInfo> earlier;
    GetErrorInfo(0, earlier.put());
    const HRESULT hr = call();
    if (FAILED(hr)) raiseThreadError(hr);
    if (earlier) SetErrorInfo(0, earlier.get());
}

// Whether a read status says the response goes on after this chunk.
inline bool responseGoesOn(LONG status) noexcept {
    return status == QF_STATUS_MAX_COUNT_READ;
}
// Whether a refill's status says the chunk completed the response.
inline bool responseComplete(LONG status) noexcept {
    return status == QF_STATUS_END || status == QF_STATUS_TERMINATION_CHAR;
}

}  // namespace qf
