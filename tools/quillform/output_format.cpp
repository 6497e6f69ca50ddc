#include "output_format.h"

#include <cmath>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace qf::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string hresultText(HRESULT hr) {
    return fmt::format("0x{:08X}", static_cast<std::uint32_t>(hr));
}

Json jsonOf(const Value& v) {
    struct {
        Json operator()(std::int64_t n) const { return n; }
        // A float's shortest text read back as a double, so 0.1f stays 0.1.
        Json operator()(float f) const {
            return std::isfinite(f) ? Json(std::stod(fmt::format("{}", f))) : Json();
        }
        Json operator()(double d) const { return std::isfinite(d) ? Json(d) : Json(); }
        Json operator()(const std::string& s) const { return s; }
    } visit;
    return std::visit(visit, v);
}

class Text final : public Printer {
  public:
    Text(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

    void response(const Outcome&, const std::string& text) override {
        fmt::print(out_, "{}\n", text);
    }
    void sent(const Outcome&) override {}
    void number(const Outcome&, const Value& value) override {
        fmt::print(out_, "{}\n", textOf(value));
    }
    void series(const Outcome&, NumberType type, const std::string&, const ValueArray& values,
                const std::string& file) override {
        if (!file.empty()) {
            fmt::print(out_, "{} {} values ({} bytes) written to {}\n", values.size(), nameOf(type),
                       values.bytes().size(), file);
            return;
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            fmt::print(out_, "{}\n", textOf(values.at(i)));
    }
    void written(const Outcome&, NumberType type, const std::string&, std::size_t count,
                 std::size_t bytes, const std::string& file) override {
        if (file.empty())
            fmt::print(out_, "sent {} {} values\n", count, nameOf(type));
        else
            fmt::print(out_, "sent {} {} values ({} bytes) from {}\n", count, nameOf(type), bytes,
                       file);
    }
    void error(const ErrorReport& r) override {
        std::string line =
            "quillform: " + (r.description.empty() ? "the call failed" : trimmed(r.description));
        line += " (HRESULT " + hresultText(r.hresult);
        if (!r.name.empty()) line += " " + r.name;
        if (r.hasErrorObject) {
            line += fmt::format("; source \"{}\"; help file \"{}\"; help context {}", r.source,
                                r.helpFile, r.helpContext);
        } else {
            line += "; no error object";
        }
        fmt::print(err_, "{})\n", line);
        if (!r.hint.empty()) fmt::print(err_, "hint: {}\n", r.hint);
    }
    void message(const std::string& message, const std::string& hint) override {
        fmt::print(err_, "quillform: {}\n", message);
        if (!hint.empty()) fmt::print(err_, "hint: {}\n", hint);
    }

  private:
    // Descriptions may end in a line break; the cause is one line.
    static std::string trimmed(std::string s) {
        for (char& c : s)
            if (c == '\n' || c == '\r') c = ' ';
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    std::FILE* out_;
    std::FILE* err_;
};

class JsonDocuments final : public Printer {
  public:
    JsonDocuments(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

    void response(const Outcome& o, const std::string& text) override {
        Json d = start(o);
        d["response"] = text;
        emit(out_, d);
    }
    void sent(const Outcome& o) override {
        Json d = start(o);
        d["sent"] = true;
        emit(out_, d);
    }
    void number(const Outcome& o, const Value& value) override {
        Json d = start(o);
        d["value"] = jsonOf(value);
        emit(out_, d);
    }
    void series(const Outcome& o, NumberType type, const std::string& byteOrder,
                const ValueArray& values, const std::string& file) override {
        Json d = start(o);
        d["type"] = nameOf(type);
        if (!byteOrder.empty()) d["byteOrder"] = byteOrder;
        d["count"] = values.size();
        if (!file.empty()) {
            d["bytes"] = values.bytes().size();
            d["file"] = file;
        } else {
            Json list = Json::array();
            for (std::size_t i = 0; i < values.size(); ++i) list.push_back(jsonOf(values.at(i)));
            d["values"] = std::move(list);
        }
        emit(out_, d);
    }
    void written(const Outcome& o, NumberType type, const std::string& byteOrder, std::size_t count,
                 std::size_t bytes, const std::string& file) override {
        Json d = start(o);
        d["type"] = nameOf(type);
        if (!byteOrder.empty()) d["byteOrder"] = byteOrder;
        d["count"] = count;
        if (!file.empty()) {
            d["bytes"] = bytes;
            d["file"] = file;
        }
        emit(out_, d);
    }
    void error(const ErrorReport& r) override {
        Json e;
        e["hresult"] = hresultText(r.hresult);
        e["name"] = r.name;
        e["description"] =
            r.hasErrorObject || !r.description.empty() ? Json(r.description) : Json();
        e["source"] = r.hasErrorObject ? Json(r.source) : Json();
        e["helpFile"] = r.hasErrorObject ? Json(r.helpFile) : Json();
        e["helpContext"] = r.hasErrorObject ? Json(r.helpContext) : Json();
        Json d;
        d["error"] = std::move(e);
        d["hint"] = r.hint.empty() ? Json() : Json(r.hint);
        emit(err_, d);
    }
    void message(const std::string& message, const std::string& hint) override {
        Json d;
        d["message"] = message;
        d["hint"] = hint.empty() ? Json() : Json(hint);
        emit(err_, d);
    }

  private:
    static Json start(const Outcome& o) {
        Json d;
        d["address"] = o.address;
        if (o.command) d["command"] = *o.command;
        return d;
    }
    static void emit(std::FILE* to, const Json& d) {
        // Replacement for invalid UTF-8 so that instrument bytes never abort the dump.
        fmt::print(to, "{}\n", d.dump(-1, ' ', false, Json::error_handler_t::replace));
        std::fflush(to);
    }

    std::FILE* out_;
    std::FILE* err_;
};

}  // namespace

std::string textOf(const Value& v) {
    struct {
        std::string operator()(std::int64_t n) const { return fmt::format("{}", n); }
        std::string operator()(float f) const { return fmt::format("{}", f); }
        std::string operator()(double d) const { return fmt::format("{}", d); }
        std::string operator()(const std::string& s) const { return s; }
    } visit;
    return std::visit(visit, v);
}

std::unique_ptr<Printer> textPrinter(std::FILE* out, std::FILE* err) {
    return std::make_unique<Text>(out, err);
}
std::unique_ptr<Printer> jsonPrinter(std::FILE* out, std::FILE* err) {
    return std::make_unique<JsonDocuments>(out, err);
}

}  // namespace qf::cli
