// The instrument message resource as the transport uses it: the interface and
// the read statuses come from the client header; here the calls that raise
// the resource's failure with its own error object.
#pragma once

#include "errors/loc_com_error.h"
#include "quillform/formattedio.h"

// Raises a failed call on the resource: its HRESULT with the error object the
// resource left for the calling thread.
inline void CheckResourceCall(HRESULT hr) {
    if (FAILED(hr)) RaiseThreadError(hr);
}

// Whether a read status says the response goes on after this chunk.
inline bool ResponseGoesOn(LONG status) noexcept {
    return status == QF_STATUS_MAX_COUNT_READ;
}
// Whether a refill's status says the chunk completed the response.
inline bool ResponseComplete(LONG status) noexcept {
    return status == QF_STATUS_END || status == QF_STATUS_TERMINATION_CHAR;
}
