#include "tests/support/scripted_resource.h"

#include <algorithm>
#include <cstring>

namespace qf::test {

void SetThreadError(const ScriptedError& scripted) {
    com_ptr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put())) || !create) return;
    std::u16string description = scripted.description, source = scripted.source,
                   helpFile = scripted.helpFile;
    create->SetDescription(Ole(description.data()));
    create->SetSource(Ole(source.data()));
    create->SetHelpFile(Ole(helpFile.data()));
    create->SetHelpContext(scripted.helpContext);
    create->SetGUID(scripted.iid);
    com_ptr<IErrorInfo> info;
    if (SUCCEEDED(create.query(IID_IErrorInfo, info))) SetErrorInfo(0, info.get());
}

com_ptr<ScriptedResource> ScriptedResource::Create() {
    return com_ptr<ScriptedResource>::attach(new ScriptedResource);
}

// ---- Script -------------------------------------------------------------------

void ScriptedResource::QueueReply(std::string bytes, LONG status) {
    std::lock_guard<std::mutex> held(lock);
    replies.push_back({std::move(bytes), status});
}

void ScriptedResource::QueueReply(Reply reply) {
    std::lock_guard<std::mutex> held(lock);
    replies.push_back(std::move(reply));
}

void ScriptedResource::QueueReplies(const std::vector<Reply>& more) {
    std::lock_guard<std::mutex> held(lock);
    replies.insert(replies.end(), more.begin(), more.end());
}

void ScriptedResource::Respond(
    std::function<std::optional<std::string>(const std::string&)> answer) {
    std::lock_guard<std::mutex> held(lock);
    responder = std::move(answer);
}

void ScriptedResource::Dialogue(std::map<std::string, std::string> table) {
    Respond([table = std::move(table)](const std::string& m) -> std::optional<std::string> {
        auto it = table.find(m);
        if (it == table.end()) return std::nullopt;
        return it->second;
    });
}

void ScriptedResource::SetPendingResponse(std::string response) {
    std::lock_guard<std::mutex> held(lock);
    pending.push_back(std::move(response));
}

void ScriptedResource::SetSendEnd(VARIANT_BOOL value) {
    std::lock_guard<std::mutex> held(lock);
    sendEnd = value;
}

void ScriptedResource::RefuseMessageResourceQueries() {
    std::lock_guard<std::mutex> held(lock);
    refuseQueries = true;
}

void ScriptedResource::FailNext(Op op, HRESULT hr, std::optional<ScriptedError> error, int skip) {
    std::lock_guard<std::mutex> held(lock);
    failures[op].push_back({hr, std::move(error), skip});
}

// ---- Record -------------------------------------------------------------------

std::vector<Call> ScriptedResource::Calls() const {
    std::lock_guard<std::mutex> held(lock);
    return calls;
}

std::vector<Call> ScriptedResource::CallsOf(Op op) const {
    std::vector<Call> found;
    for (const Call& c : Calls())
        if (c.op == op) found.push_back(c);
    return found;
}

std::vector<Op> ScriptedResource::Order() const {
    std::vector<Op> order;
    for (const Call& c : Calls()) order.push_back(c.op);
    return order;
}

std::vector<std::string> ScriptedResource::Writes() const {
    std::vector<std::string> bytes;
    for (const Call& c : CallsOf(Op::Write)) bytes.push_back(c.bytes);
    return bytes;
}

void ScriptedResource::ClearCalls() {
    std::lock_guard<std::mutex> held(lock);
    calls.clear();
}

VARIANT_BOOL ScriptedResource::SendEnd() const {
    std::lock_guard<std::mutex> held(lock);
    return sendEnd;
}

LONG ScriptedResource::References() const {
    return static_cast<LONG>(ReferenceCount());
}

bool ScriptedResource::HasPendingResponse() const {
    std::lock_guard<std::mutex> held(lock);
    return !pending.empty();
}

std::optional<HRESULT> ScriptedResource::Record(Call call) {
    std::optional<HRESULT> due;
    auto it = failures.find(call.op);
    if (it != failures.end() && !it->second.empty()) {
        Failure& f = it->second.front();
        if (f.skip-- == 0) {
            due = f.hr;
            if (f.error) SetThreadError(*f.error);
            it->second.pop_front();
        }
    }
    call.result = due.value_or(S_OK);
    calls.push_back(std::move(call));
    return due;
}

std::optional<Reply> ScriptedResource::NextChunk(LONG count) {
    if (!replies.empty()) {
        Reply r = std::move(replies.front());
        replies.pop_front();
        lastStatus = r.status;
        return r;
    }
    if (!pending.empty()) {
        std::string& response = pending.front();
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(std::max<LONG>(count, 1)), response.size());
        std::string chunk = response.substr(0, n);
        response.erase(0, n);
        lastStatus = response.empty() ? QF_STATUS_END : QF_STATUS_MAX_COUNT_READ;
        if (response.empty()) pending.pop_front();
        return Reply{std::move(chunk), lastStatus};
    }
    return std::nullopt;
}

// ---- MessageResource ----------------------------------------------------------

HRESULT ScriptedResource::QueryInterface(REFIID riid, void** ppv) {
    bool refused;
    {
        std::lock_guard<std::mutex> held(lock);
        refused = refuseQueries && IsEqualIID(riid, IID_MessageResource);
    }
    if (refused && ppv) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return MessageResourceBase::QueryInterface(riid, ppv);
}

HRESULT ScriptedResource::PlaceholderCalled() {
    std::lock_guard<std::mutex> held(lock);
    Record(Call(Op::Placeholder));
    return E_NOTIMPL;
}

HRESULT ScriptedResource::get_LastStatus(LONG* pStatus) {
    std::lock_guard<std::mutex> held(lock);
    if (auto hr = Record(Call(Op::LastStatus))) return *hr;
    *pStatus = lastStatus;
    return S_OK;
}

HRESULT ScriptedResource::get_SendEndEnabled(VARIANT_BOOL* pVal) {
    std::lock_guard<std::mutex> held(lock);
    if (auto hr = Record(Call(Op::GetSendEnd))) return *hr;
    *pVal = sendEnd;
    return S_OK;
}

HRESULT ScriptedResource::put_SendEndEnabled(VARIANT_BOOL newVal) {
    std::lock_guard<std::mutex> held(lock);
    Call call(Op::PutSendEnd);
    call.end = newVal;
    if (auto hr = Record(call)) return *hr;
    sendEnd = newVal;
    return S_OK;
}

std::optional<Reply> ScriptedResource::TakeRead(Op op, LONG count, HRESULT& hr) {
    Call call(op);
    call.count = count;
    if (auto due = Record(call)) {
        hr = *due;
        return std::nullopt;
    }
    std::optional<Reply> reply = NextChunk(count);
    if (!reply) {
        calls.back().result = kTimeout;
        SetThreadError({u"Timeout expired before operation completed.", u"ScriptedResource", u"", 0,
                        IID_MessageResource});
        hr = kTimeout;
    }
    return reply;
}

HRESULT ScriptedResource::Read(LONG count, SAFEARRAY** pBuffer) {
    std::lock_guard<std::mutex> held(lock);
    HRESULT hr = S_OK;
    std::optional<Reply> reply = TakeRead(Op::Read, count, hr);
    if (!reply) return hr;
    if (reply->withoutArray) {
        *pBuffer = nullptr;
        return S_OK;
    }
    const std::string& chunk = reply->bytes;
    SAFEARRAY* bytes =
        SafeArrayCreateVector(VT_UI1, reply->lowerBound, static_cast<ULONG>(chunk.size()));
    if (!bytes) return E_OUTOFMEMORY;
    void* data = nullptr;
    SafeArrayAccessData(bytes, &data);
    if (!chunk.empty()) std::memcpy(data, chunk.data(), chunk.size());
    SafeArrayUnaccessData(bytes);
    *pBuffer = bytes;
    return S_OK;
}

HRESULT ScriptedResource::ReadAsString(LONG count, BSTR* pBuffer) {
    std::lock_guard<std::mutex> held(lock);
    HRESULT hr = S_OK;
    std::optional<Reply> reply = TakeRead(Op::ReadAsString, count, hr);
    if (!reply) return hr;
    std::u16string wide;
    for (unsigned char b : reply->bytes) wide.push_back(b);
    *pBuffer = SysAllocStringLen(Ole(wide.data()), static_cast<UINT>(wide.size()));
    return S_OK;
}

HRESULT ScriptedResource::Write(SAFEARRAY** buffer, LONG count, LONG* pRetCount) {
    std::lock_guard<std::mutex> held(lock);
    Call call(Op::Write);
    call.count = count;
    call.end = sendEnd;
    if (buffer && *buffer) {
        SAFEARRAY* bytes = *buffer;
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(bytes, 1, &lower);
        SafeArrayGetUBound(bytes, 1, &upper);
        void* data = nullptr;
        SafeArrayAccessData(bytes, &data);
        call.bytes.assign(static_cast<const char*>(data),
                          static_cast<std::size_t>(std::max<LONG>(upper - lower + 1, 0)));
        SafeArrayUnaccessData(bytes);
    }
    const std::string sent = call.bytes;
    if (auto hr = Record(std::move(call))) return *hr;
    if (pRetCount) *pRetCount = count;
    message += sent;
    if (sendEnd) {
        if (responder) {
            if (std::optional<std::string> answer = responder(message))
                pending.push_back(std::move(*answer));
        }
        message.clear();
    }
    return S_OK;
}

}  // namespace qf::test
