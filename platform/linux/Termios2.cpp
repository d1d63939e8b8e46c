/*
 * Translates between LineSettings and the kernel's termios2 structure. Apply reads the port's
 * current state, changes it to raw mode with the wanted framing and rate, writes it, then reads it
 * back to check the rate, restoring the old state if that is too far off. Read does the reverse
 * translation. Both reach the port through a Driver, and KernelDriver supplies the one that issues
 * the ioctls.
 */
#include "Termios2.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace wexley::termios2 {

namespace {

// Counts other than 5, 6 and 7 give CS8; the range is not checked here.
tcflag_t SizeFlag(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

int DataBits(tcflag_t cflag) {
    switch (cflag & CSIZE) {
        case CS5:
            return 5;
        case CS6:
            return 6;
        case CS7:
            return 7;
        default:
            return 8;
    }
}

class Kernel final : public Driver {
public:
    int Get(int fd, ::termios2& tio) override { return ::ioctl(fd, TCGETS2, &tio); }
    int Set(int fd, const ::termios2& tio) override { return ::ioctl(fd, TCSETS2, &tio); }
};

}  // namespace

Driver& KernelDriver() {
    static Kernel kernel;
    return kernel;
}

bool Apply(int fd, const LineSettings& settings, Driver& driver) {
    struct termios2 tio {};
    if (driver.Get(fd, tio) != 0) {
        return false;
    }
    // Copied before the first edit, because a rejected rate is undone by writing this back.
    const struct termios2 previous = tio;
    // Raw, as cfmakeraw does, then our own flow control.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK);
    if (settings.outputXonXoff) {
        tio.c_iflag |= IXON;  // the line discipline then swallows received DC1/DC3
    }
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // EXTPROC would silently switch IXON off.
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN | EXTPROC);

    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS |
                                          CBAUD | (CBAUD << IBSHIFT));
    // BOTHER makes the kernel take the rate as a plain number from c_ospeed, and its shifted copy
    // does the same for c_ispeed, so rates without a B constant work. CLOCAL ignores the carrier
    // line; CREAD enables the receiver.
    tio.c_cflag |= SizeFlag(settings.dataBits) | CLOCAL | CREAD | BOTHER | (BOTHER << IBSHIFT);
    switch (settings.parity) {
        case Parity::Even:
            tio.c_cflag |= PARENB;
            break;
        case Parity::Odd:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case Parity::Mark:
            // CMSPAR makes the parity bit constant: 1 with PARODD (mark), 0 without it (space).
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case Parity::Space:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        case Parity::None:
            break;
    }
    if (settings.stopBits == 2) {
        tio.c_cflag |= CSTOPB;
    }
    tio.c_ispeed = static_cast<speed_t>(settings.baudRate);
    tio.c_ospeed = static_cast<speed_t>(settings.baudRate);
    // With VMIN 1 and VTIME 0, a blocking read waits without a timeout for at least one byte.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tio.c_cc[VSTART] = settings.xonChar;
    tio.c_cc[VSTOP] = settings.xoffChar;
    if (driver.Set(fd, tio) != 0) {
        return false;
    }
    struct termios2 check {};
    if (driver.Get(fd, check) != 0) {
        return false;
    }
    // A UART driver reports the rate it really makes. One too far off would garble every
    // byte: the line goes back to what it was rather than stay at the driver's nearest rate.
    if (!RateWithinTolerance(settings.baudRate, static_cast<long>(check.c_ospeed))) {
        driver.Set(fd, previous);
        // Set after the restoring call, which could overwrite errno if it failed.
        errno = EINVAL;
        return false;
    }
    return true;
}

bool Read(int fd, LineSettings& settings, Driver& driver) {
    struct termios2 tio {};
    if (driver.Get(fd, tio) != 0) {
        return false;
    }
    settings = LineSettings{};
    settings.baudRate = static_cast<int>(tio.c_ospeed);
    settings.dataBits = DataBits(tio.c_cflag);
    // PARENB is tested first, since the other two parity bits have no effect without it.
    if ((tio.c_cflag & PARENB) == 0) {
        settings.parity = Parity::None;
    } else if ((tio.c_cflag & CMSPAR) != 0) {
        settings.parity = (tio.c_cflag & PARODD) != 0 ? Parity::Mark : Parity::Space;
    } else {
        settings.parity = (tio.c_cflag & PARODD) != 0 ? Parity::Odd : Parity::Even;
    }
    settings.stopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
    // Output processing and line editing must both be off to count as binary.
    settings.binary = (tio.c_oflag & OPOST) == 0 && (tio.c_lflag & ICANON) == 0;
    settings.outputXonXoff = (tio.c_iflag & IXON) != 0;
    settings.xonChar = tio.c_cc[VSTART];
    settings.xoffChar = tio.c_cc[VSTOP];
    return true;
}

}  // namespace wexley::termios2
