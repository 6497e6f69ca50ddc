#include "serial_channel.h"

#include <fcntl.h>
#include <termios.h>

#include <array>
#include <cerrno>

#include "descriptor_io.h"
#include "session_error.h"

namespace qf::sessions {

namespace {

struct Speed {
    unsigned baud;
    speed_t code;
};
constexpr std::array<Speed, 27> speeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {4000000, B4000000},
}};

constexpr std::array<tcflag_t, 4> characterSizes{CS5, CS6, CS7, CS8};  // 5 to 8 bits

}  // namespace

bool isSerialSpeed(unsigned baud) {
    for (const Speed& s : speeds)
        if (s.baud == baud) return true;
    return false;
}

std::unique_ptr<Channel> openSerial(const SerialAddress& serial, const std::string& address) {
    unique_fd fd(::open(serial.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) raise(Fault::NoDevice, address, serial.device + ": " + systemText(errno));
    termios line{};
    if (::tcgetattr(fd.get(), &line) != 0)
        raise(Fault::NoDevice, address,
              serial.device + " is not a serial line: " + systemText(errno));
    ::cfmakeraw(&line);
    speed_t speed = B9600;
    for (const Speed& s : speeds)
        if (s.baud == serial.baud) speed = s.code;
    ::cfsetispeed(&line, speed);
    ::cfsetospeed(&line, speed);
    line.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    line.c_cflag |= characterSizes[serial.bits - 5] | CLOCAL | CREAD;
    if (serial.parity != Parity::None) line.c_cflag |= PARENB;
    if (serial.parity == Parity::Odd) line.c_cflag |= PARODD;
    if (serial.stopBits == 2) line.c_cflag |= CSTOPB;
    if (serial.flow == Flow::RtsCts) line.c_cflag |= CRTSCTS;
    line.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (serial.flow == Flow::XonXoff) line.c_iflag |= IXON | IXOFF;
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    if (::tcsetattr(fd.get(), TCSANOW, &line) != 0)
        raise(Fault::NoDevice, address, "setting the line up: " + systemText(errno));
    ::tcflush(fd.get(), TCIOFLUSH);  // what was on the line before the session is not ours
    return std::make_unique<DescriptorChannel>(std::move(fd), address, false);
}

}  // namespace qf::sessions
