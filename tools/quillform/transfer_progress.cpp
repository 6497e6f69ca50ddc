#include "transfer_progress.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

#include <fmt/core.h>

namespace qf::cli {

bool progressWanted() {
    return isatty(STDERR_FILENO) == 1;
}

void ProgressBar::advance(std::uint64_t bytes) {
    done_ += bytes;
    if (total_ < minimumBytes) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100) && done_ < total_) return;
    lastDraw_ = now;
    draw();
}

void ProgressBar::draw() {
    constexpr int barWidth = 30;
    const double fraction = done_ >= total_ ? 1.0 : static_cast<double>(done_) / total_;
    const int filled = static_cast<int>(fraction * barWidth);
    std::string bar(static_cast<std::size_t>(filled), '=');
    if (filled < barWidth) bar += '>';
    bar.resize(barWidth, ' ');
    fmt::print(stderr, "\r{} [{}] {:3.0f}% {:.1f}/{:.1f} MB", label_, bar, fraction * 100,
               done_ / 1e6, total_ / 1e6);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::finish() {
    if (!drawn_) return;
    fmt::print(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

com_ptr<MessageResource> CountingResource::wrap(com_ptr<MessageResource> inner, ProgressBar& bar) {
    return com_ptr<MessageResource>::attach(new CountingResource(std::move(inner), bar));
}

HRESULT CountingResource::get_LastStatus(LONG* status) {
    return inner_->get_LastStatus(status);
}
HRESULT CountingResource::get_SendEndEnabled(VARIANT_BOOL* value) {
    return inner_->get_SendEndEnabled(value);
}
HRESULT CountingResource::put_SendEndEnabled(VARIANT_BOOL value) {
    return inner_->put_SendEndEnabled(value);
}
HRESULT CountingResource::ReadAsString(LONG count, BSTR* buffer) {
    return inner_->ReadAsString(count, buffer);
}

HRESULT CountingResource::Read(LONG count, SAFEARRAY** buffer) {
    const HRESULT hr = inner_->Read(count, buffer);
    if (SUCCEEDED(hr) && buffer && *buffer) {
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(*buffer, &data))) {
            LONG lower = 0, upper = -1;
            SafeArrayGetLBound(*buffer, 1, &lower);
            SafeArrayGetUBound(*buffer, 1, &upper);
            if (upper >= lower)
                noteRead(static_cast<const char*>(data),
                         static_cast<std::size_t>(std::int64_t{upper} - lower + 1));
            SafeArrayUnaccessData(*buffer);
        }
    }
    return hr;
}

void CountingResource::noteRead(const char* data, std::size_t n) {
    // "#<d><d digits of length>": the total is header plus length; looked for
    // in the first bytes only (a block follows its command's few characters).
    constexpr std::size_t lookahead = 64;
    if (bar_.expected() == 0 && header_.size() < lookahead) {
        header_.append(data, std::min(n, lookahead - header_.size()));
        const std::size_t hash = header_.find('#');
        if (hash != std::string::npos && hash + 1 < header_.size()) {
            const char d = header_[hash + 1];
            const std::size_t digits = d >= '1' && d <= '9' ? std::size_t(d - '0') : 0;
            if (digits && hash + 2 + digits <= header_.size()) {
                std::uint64_t length = 0;
                for (char c : std::string_view(header_).substr(hash + 2, digits))
                    length = length * 10 + std::uint64_t(c - '0');
                bar_.expect(hash + 2 + digits + length);
            }
        }
    }
    bar_.advance(n);
}

HRESULT CountingResource::Write(SAFEARRAY** buffer, LONG count, LONG* written) {
    const HRESULT hr = inner_->Write(buffer, count, written);
    if (SUCCEEDED(hr) && written) bar_.advance(static_cast<std::uint64_t>(*written));
    return hr;
}

}  // namespace qf::cli
