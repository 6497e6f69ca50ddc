// A progress bar for long block transfers. The component moves a block in one
// call, so the bar watches the bytes passing through the message resource: a
// resource that forwards every call to the session and counts what goes by.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "quillform/holders.h"
#include "quillform/message_resource_base.h"

namespace qf::cli {

// Draws "label [=====>    ]  42% 12.3/29.0 MB" on standard error, at most a
// few times a second, and only for transfers of at least minimumBytes.
class ProgressBar {
  public:
    static constexpr std::uint64_t minimumBytes = 1 << 20;

    explicit ProgressBar(std::string label) : label_(std::move(label)) {}
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void expect(std::uint64_t total) { total_ = total; }
    std::uint64_t expected() const noexcept { return total_; }
    void advance(std::uint64_t bytes);
    // Clears the bar's line, if one was drawn.
    void finish();

  private:
    void draw();

    std::string label_;
    std::uint64_t total_ = 0, done_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// True when standard error is a terminal: the only time a bar is drawn.
bool progressWanted();

// Forwards the six calls the component makes to `inner` and tells `bar` of the
// bytes read and written. A read's total is taken from the block header at
// the start of the response ("#<digits><length>").
class CountingResource final : public MessageResourceBase {
  public:
    static com_ptr<MessageResource> wrap(com_ptr<MessageResource> inner, ProgressBar& bar);

    HRESULT STDMETHODCALLTYPE get_LastStatus(LONG* status) override;
    HRESULT STDMETHODCALLTYPE get_SendEndEnabled(VARIANT_BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_SendEndEnabled(VARIANT_BOOL value) override;
    HRESULT STDMETHODCALLTYPE Read(LONG count, SAFEARRAY** buffer) override;
    HRESULT STDMETHODCALLTYPE ReadAsString(LONG count, BSTR* buffer) override;
    HRESULT STDMETHODCALLTYPE Write(SAFEARRAY** buffer, LONG count, LONG* written) override;

  private:
    CountingResource(com_ptr<MessageResource> inner, ProgressBar& bar)
        : inner_(std::move(inner)), bar_(bar) {}
    void noteRead(const char* data, std::size_t n);

    com_ptr<MessageResource> inner_;
    ProgressBar& bar_;
    std::string header_;  // the first bytes of a response, until its block header is known
};

}  // namespace qf::cli
