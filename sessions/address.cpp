#include "address.h"

#include <array>
#include <climits>

#include "session_error.h"
#include "settings_text.h"

namespace qf::sessions {

namespace {

[[noreturn]] void refuse(std::string_view text, std::string_view why) {
    raise(Fault::BadAddress, text, why);
}

// HOST or [IPv6] at the start of `rest`; `rest` is left after it.
std::string takeHost(std::string_view text, std::string_view& rest) {
    std::string host;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) refuse(text, "the IPv6 address has no closing ']'");
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
    } else {
        const std::size_t end = rest.find_first_of(":/?");
        host = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    if (host.empty()) refuse(text, "no host is given");
    return host;
}

// The host as an address writes it: in brackets when it holds a character
// that would end a host without them (an IPv6 address's ':', or '/' and '?'
// from a bracketed name) or a first '[' that would start a bracketed one, so
// that the written-out address reads back the same. (A host is never empty.)
std::string hostText(const std::string& host) {
    const bool bracketed = host.find_first_of(":/?") != std::string::npos || host.front() == '[';
    return bracketed ? "[" + host + "]" : host;
}

Address parseTcp(std::string_view text, std::string_view rest) {
    TcpAddress tcp;
    tcp.host = takeHost(text, rest);
    if (!rest.empty()) {
        long long port = 0;
        if (rest.front() != ':' || !parseNumber(rest.substr(1), 1, 65535, port))
            refuse(text, "the port must be a number from 1 to 65535 after ':'");
        tcp.port = static_cast<std::uint16_t>(port);
    }
    std::string canonical = "tcp://" + hostText(tcp.host) + ":" + std::to_string(tcp.port);
    return {tcp, canonical};
}

Address parseSerial(std::string_view text, std::string_view rest) {
    SerialAddress serial;
    const std::size_t query = rest.find('?');
    serial.device = rest.substr(0, query);
    if (serial.device.empty()) refuse(text, "no device is given");
    auto number = [](unsigned& field, long long low, long long high) {
        return [&field, low, high](std::string_view v) {
            long long n = 0;
            if (!parseNumber(v, low, high, n)) return false;
            field = static_cast<unsigned>(n);
            return true;
        };
    };
    auto word = []<class E, std::size_t N>(
                    E& field, const std::array<std::pair<std::string_view, E>, N>& words) {
        return [&field, words](std::string_view v) {
            for (const auto& [name, value] : words)
                if (name == v) {
                    field = value;
                    return true;
                }
            return false;
        };
    };
    static constexpr std::array<std::pair<std::string_view, Parity>, 3> parities{
        {{"none", Parity::None}, {"odd", Parity::Odd}, {"even", Parity::Even}}};
    static constexpr std::array<std::pair<std::string_view, Flow>, 3> flows{
        {{"none", Flow::None}, {"rtscts", Flow::RtsCts}, {"xonxoff", Flow::XonXoff}}};
    const std::vector<SettingKey> keys{
        {"baud",
         [&](std::string_view v) {
             long long n = 0;
             if (!parseNumber(v, 1, UINT_MAX, n) || !isSerialSpeed(static_cast<unsigned>(n)))
                 return false;
             serial.baud = static_cast<unsigned>(n);
             return true;
         }},
        {"bits", number(serial.bits, 5, 8)},
        {"parity", word(serial.parity, parities)},
        {"stop", number(serial.stopBits, 1, 2)},
        {"flow", word(serial.flow, flows)},
    };
    if (query != std::string_view::npos)
        applySettings(rest.substr(query + 1), keys, Fault::BadAddress, text);
    auto nameOf = [](auto value, const auto& words) {
        for (const auto& [name, v] : words)
            if (v == value) return std::string(name);
        return std::string();
    };
    std::string canonical =
        "serial:" + serial.device + "?baud=" + std::to_string(serial.baud) +
        "&bits=" + std::to_string(serial.bits) + "&parity=" + nameOf(serial.parity, parities) +
        "&stop=" + std::to_string(serial.stopBits) + "&flow=" + nameOf(serial.flow, flows);
    return {serial, canonical};
}

Address parseSim(std::string_view text, std::string_view rest) {
    if (!rest.empty()) refuse(text, "sim: takes nothing after the colon");
    return {SimAddress{}, "sim:"};
}

Address parseVxi11(std::string_view text, std::string_view rest) {
    Vxi11Address vxi;
    vxi.host = takeHost(text, rest);
    if (!rest.empty()) {
        if (rest.front() != '/' || rest.size() == 1)
            refuse(text, "a device name must follow '/' after the host");
        vxi.device = rest.substr(1);
    }
    std::string canonical = "vxi11://" + hostText(vxi.host) + "/" + vxi.device;
    return {vxi, canonical};
}

struct Scheme {
    std::string_view prefix;
    Address (*parse)(std::string_view text, std::string_view rest);
};
constexpr std::array<Scheme, 4> schemes{{
    {"tcp://", parseTcp},
    {"serial:", parseSerial},
    {"sim:", parseSim},
    {"vxi11://", parseVxi11},
}};

}  // namespace

Address parseAddress(std::string_view text) {
    for (const Scheme& s : schemes)
        if (text.substr(0, s.prefix.size()) == s.prefix)
            return s.parse(text, text.substr(s.prefix.size()));
    refuse(text, "it begins with none of the known kinds");
}

SessionSettings defaultSettings(const Address& address) {
    SessionSettings settings;
    settings.termCharEnabled = !std::holds_alternative<Vxi11Address>(address.kind);
    return settings;
}

SessionSettings parseOptions(std::string_view text, SessionSettings defaults) {
    SessionSettings settings = defaults;
    const std::vector<SettingKey> keys{
        {"timeout",
         [&](std::string_view v) {
             long long ms = 0;
             if (!parseNumber(v, 0, 0x7FFFFFFF, ms)) return false;
             settings.timeoutMs = static_cast<LONG>(ms);
             return true;
         }},
        {"termchar",
         [&](std::string_view v) {
             long long c = 0;
             const bool hex = v.substr(0, 2) == "0x" || v.substr(0, 2) == "0X";
             bool ok = false;
             if (hex) {
                 c = 0;
                 ok = v.size() > 2 && v.size() <= 4;
                 for (char d : v.substr(2)) {
                     const int digit = d >= '0' && d <= '9'   ? d - '0'
                                       : d >= 'a' && d <= 'f' ? d - 'a' + 10
                                       : d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                              : -1;
                     ok = ok && digit >= 0;
                     if (!ok) break;  // a long run of digits would overflow c
                     c = c * 16 + digit;
                 }
             } else {
                 ok = parseNumber(v, 0, 255, c);
             }
             if (ok) settings.termChar = static_cast<BYTE>(c);
             return ok;
         }},
        {"termchar-enabled",
         [&](std::string_view v) { return parseFlag(v, settings.termCharEnabled); }},
        {"send-end", [&](std::string_view v) { return parseFlag(v, settings.sendEnd); }},
    };
    applySettings(text, keys, Fault::BadOptions, text);
    return settings;
}

}  // namespace qf::sessions
