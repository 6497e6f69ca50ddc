// The transport knows the message resource interface, never FormattedIO. This
// file includes every transport header and then gives the name FormattedIO a
// meaning of its own, which does not compile once any of them brings in the
// formatted I/O interface's header. Checked when it compiles; it runs nothing.
#include <type_traits>

#include "transport/message_resource.h"
#include "transport/message_stream_buffer.h"
#include "transport/message_streams.h"

using FormattedIO = void;
static_assert(std::is_abstract_v<MessageResource>, "the transport sees MessageResource");
