/*
 * Drives real scanners through the SANE library. Each SaneDevice counts itself in, so the library
 * is initialised by the first one and shut down by the last. Sources remembers device names by
 * index for Open. Open replaces any handle, then apply turns Settings into SANE options: it finds
 * options by name, snaps numbers to allowed values, picks mode and source choices by the words
 * they contain, and reads the resolution back. Start and Read pass SANE's parameters and statuses
 * through as Frame and Status, whose numbers match. The handle is set and cleared under
 * m_handleLock, which Interrupt also holds while it cancels.
 */
#include "platform/scan/ScannerSane.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QMutex>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Scan {

namespace {

// sane_init and sane_exit are process-wide: the first device in initialises, the last out exits.
QMutex& initLock() {
    static QMutex m;
    return m;
}
// SaneDevice objects alive; read and changed only under initLock().
int users = 0;

constexpr double MmPerInch = 25.4;

SANE_Handle h(void* p) { return static_cast<SANE_Handle>(p); }

// Option number of `name`, or -1.
int findOption(SANE_Handle hd, const char* name) {
    SANE_Int count = 0;
    // In SANE, option 0 holds the number of options, so the search starts at 1 and returns the
    // first match.
    if (sane_control_option(hd, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(hd, i);
        if (d && d->name && qstrcmp(d->name, name) == 0) return i;
    }
    return -1;
}

const SANE_Option_Descriptor* settable(SANE_Handle hd, int opt) {
    if (opt < 0) return nullptr;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(hd, opt);
    // Inactive or read-only options give null, so the setters below quietly do nothing for them.
    if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)) return nullptr;
    return d;
}

QStringList stringChoices(const SANE_Option_Descriptor* d) {
    QStringList out;
    if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) out << QString::fromUtf8(*s);
    return out;
}

bool setString(SANE_Handle hd, const char* name, const QString& value) {
    const int opt = findOption(hd, name);
    const SANE_Option_Descriptor* d = settable(hd, opt);
    if (!d || d->type != SANE_TYPE_STRING) return false;
    // A zero-filled buffer of the option's declared size, at least one byte. The value is cut to
    // size-1 bytes so the string keeps its terminator.
    std::vector<char> buf(size_t(std::max<SANE_Int>(d->size, 1)), 0);
    const QByteArray v = value.toUtf8();
    std::copy_n(v.constData(), std::min<size_t>(size_t(v.size()), buf.size() - 1), buf.begin());
    return sane_control_option(hd, opt, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
}

// The allowed value of a numeric option nearest to `want` (ranges are clamped and quantised).
double nearestAllowed(const SANE_Option_Descriptor* d, double want) {
    auto num = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
    if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        const SANE_Range* r = d->constraint.range;
        const double lo = num(r->min), hi = num(r->max), q = num(r->quant);
        double v = std::clamp(want, lo, hi);
        // For a range of 50..600 with quant 25 and want 310, (310-50)/25 = 10.4 rounds to 10,
        // giving 300; min(hi, ...) stops rounding up from passing the maximum.
        if (q > 0) v = std::min(hi, lo + std::round((v - lo) / q) * q);
        return v;
    }
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        const SANE_Word* list = d->constraint.word_list;
        double best = want, dist = -1;
        // list[0] is the number of entries. On a tie the earlier entry wins.
        for (int i = 1; i <= list[0]; ++i) {
            const double v = num(list[i]);
            if (dist < 0 || std::abs(v - want) < dist) { best = v; dist = std::abs(v - want); }
        }
        return best;
    }
    return want;
}

bool setNumber(SANE_Handle hd, const char* name, double want) {
    const int opt = findOption(hd, name);
    const SANE_Option_Descriptor* d = settable(hd, opt);
    // Only single-word numbers; array options are refused.
    if (!d || (d->type != SANE_TYPE_FIXED && d->type != SANE_TYPE_INT) || d->size != sizeof(SANE_Word)) return false;
    const double v = nearestAllowed(d, want);
    SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(v) : SANE_Word(std::lround(v));
    return sane_control_option(hd, opt, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
}

// The first choice containing every word (any letter case), or "".
QString choiceWith(const QStringList& choices, const QStringList& words, const QStringList& without = {}) {
    for (const QString& c : choices) {
        bool ok = true;
        for (const QString& w : words) ok = ok && c.contains(w, Qt::CaseInsensitive);
        for (const QString& w : without) ok = ok && !c.contains(w, Qt::CaseInsensitive);
        if (ok) return c;
    }
    return QString();
}

}  // namespace

SaneDevice::SaneDevice() {
    QMutexLocker lock(&initLock());
    // The first device in initialises the library; the version it reports is not used.
    if (users++ == 0) {
        SANE_Int version = 0;
        sane_init(&version, nullptr);
    }
}

SaneDevice::~SaneDevice() {
    // The handle is closed before the decrement, so the last device never calls sane_exit with its
    // handle still open.
    Close();
    QMutexLocker lock(&initLock());
    if (--users == 0) sane_exit();
}

QStringList SaneDevice::Sources() {
    const SANE_Device** list = nullptr;
    // Rebuilt on each call, index for index with the returned texts. A failed listing leaves both
    // empty, so a later Open returns Inval.
    m_names.clear();
    QStringList shown;
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return shown;
    for (int i = 0; list[i]; ++i) {
        m_names << QString::fromUtf8(list[i]->name);
        shown << QStringLiteral("%1 %2 (%3)").arg(QString::fromUtf8(list[i]->vendor), QString::fromUtf8(list[i]->model),
                                                  m_names.last());
    }
    return shown;
}

Status SaneDevice::Open(int index, const Settings& s) {
    // Reopening drops any handle already open.
    Close();
    if (index < 0 || index >= m_names.size()) return Inval;
    SANE_Handle hd = nullptr;
    const SANE_Status st = sane_open(m_names[index].toUtf8().constData(), &hd);
    // SANE's status number is passed on as is, since Status uses the same numbers.
    if (st != SANE_STATUS_GOOD) return Status(st);
    {
        QMutexLocker l(&m_handleLock);
        // Published under the lock that Interrupt takes.
        m_handle = hd;
    }
    apply(s);
    return Good;
}

void SaneDevice::apply(const Settings& s) {
    SANE_Handle hd = h(m_handle);
    // Mode first: setting it may reload the other options, so each is looked up afresh.
    if (s.pixelType >= 0) {
        const SANE_Option_Descriptor* d = settable(hd, findOption(hd, SANE_NAME_SCAN_MODE));
        const QStringList modes = d ? stringChoices(d) : QStringList();
        if (s.pixelType == 0) {
            setString(hd, SANE_NAME_SCAN_MODE, choiceWith(modes, {QStringLiteral("gray")}));
            setNumber(hd, SANE_NAME_BIT_DEPTH, 8);
        } else if (s.pixelType == 2) {
            setString(hd, SANE_NAME_SCAN_MODE, choiceWith(modes, {QStringLiteral("color")}));
            setNumber(hd, SANE_NAME_BIT_DEPTH, 8);
        } else {
            const QString art = choiceWith(modes, {QStringLiteral("lineart")});
            // Without a line-art mode, gray at one bit a sample is black and white.
            if (!art.isEmpty()) setString(hd, SANE_NAME_SCAN_MODE, art);
            else if (setString(hd, SANE_NAME_SCAN_MODE, choiceWith(modes, {QStringLiteral("gray")})))
                setNumber(hd, SANE_NAME_BIT_DEPTH, 1);
        }
    }
    {
        const SANE_Option_Descriptor* d = settable(hd, findOption(hd, SANE_NAME_SCAN_SOURCE));
        const QStringList sources = d ? stringChoices(d) : QStringList();
        // Neither wanted: a source naming neither (the flatbed), since a device may keep its last.
        QString pick = s.feeder || s.duplex ? QString()
                       : choiceWith(sources, {}, {QStringLiteral("feeder"), QStringLiteral("adf"), QStringLiteral("duplex")});
        const QStringList feederWords = {QStringLiteral("feeder"), QStringLiteral("adf")};
        // With choices "Flatbed", "ADF Front" and "ADF Duplex", feeder alone picks "ADF Front" and
        // feeder with duplex picks "ADF Duplex". "feeder" is tried before "adf".
        for (const QString& fw : feederWords) {
            if (!pick.isEmpty()) break;
            if (s.feeder && s.duplex) pick = choiceWith(sources, {fw, QStringLiteral("duplex")});
            else if (s.feeder) pick = choiceWith(sources, {fw}, {QStringLiteral("duplex")});
        }
        // Fallbacks: any choice naming the feeder, then any naming duplex.
        if (pick.isEmpty() && s.feeder) pick = choiceWith(sources, {QStringLiteral("feeder")});
        if (pick.isEmpty() && s.duplex) pick = choiceWith(sources, {QStringLiteral("duplex")});
        if (!pick.isEmpty()) setString(hd, SANE_NAME_SCAN_SOURCE, pick);
    }
    // Snapped to an allowed value by nearestAllowed.
    if (s.resolution > 0) setNumber(hd, SANE_NAME_SCAN_RESOLUTION, s.resolution);
    if (s.left != 0 || s.top != 0 || s.width != 0 || s.height != 0) {
        // Bottom-right first where the area grows, so no corner passes the other on the way.
        const double l = s.left * MmPerInch, t = s.top * MmPerInch;
        setNumber(hd, SANE_NAME_SCAN_BR_X, l + s.width * MmPerInch);
        setNumber(hd, SANE_NAME_SCAN_BR_Y, t + s.height * MmPerInch);
        setNumber(hd, SANE_NAME_SCAN_TL_X, l);
        setNumber(hd, SANE_NAME_SCAN_TL_Y, t);
    }
    bool ok = false;
    // Read back after all settings, since the device may have snapped or changed it; 0 when the
    // value cannot be read as a number.
    const double dpi = OptionText(SANE_NAME_SCAN_RESOLUTION).toDouble(&ok);
    m_resolution = ok ? int(std::lround(dpi)) : 0;
}

QString SaneDevice::OptionText(const char* name) const {
    if (!m_handle) return QString();
    SANE_Handle hd = h(m_handle);
    const int opt = findOption(hd, name);
    if (opt < 0) return QString();
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(hd, opt);
    if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || d->size <= 0) return QString();
    // One extra zero byte keeps a string value terminated.
    std::vector<char> buf(size_t(d->size) + 1, 0);
    if (sane_control_option(hd, opt, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD) return QString();
    SANE_Word w = 0;
    // For numeric types the value is the first word of the buffer.
    std::copy_n(buf.data(), sizeof w, reinterpret_cast<char*>(&w));
    switch (d->type) {
    case SANE_TYPE_STRING: return QString::fromUtf8(buf.data());
    case SANE_TYPE_FIXED: return QString::number(SANE_UNFIX(w));
    case SANE_TYPE_INT:
    // A bool comes back as 0 or 1.
    case SANE_TYPE_BOOL: return QString::number(w);
    default: return QString();
    }
}

Status SaneDevice::Start(Frame& f) {
    if (!m_handle) return Inval;
    SANE_Status st = sane_start(h(m_handle));
    if (st != SANE_STATUS_GOOD) return Status(st);
    SANE_Parameters p{};
    // The parameters are fetched after sane_start, so they describe the frame just started.
    st = sane_get_parameters(h(m_handle), &p);
    if (st != SANE_STATUS_GOOD) return Status(st);
    switch (p.format) {
    case SANE_FRAME_GRAY: f.kind = Frame::Gray; break;
    case SANE_FRAME_RGB: f.kind = Frame::Rgb; break;
    case SANE_FRAME_RED: f.kind = Frame::Red; break;
    case SANE_FRAME_GREEN: f.kind = Frame::Green; break;
    case SANE_FRAME_BLUE: f.kind = Frame::Blue; break;
    // Any other frame format is refused as Unsupported.
    default: return Unsupported;
    }
    f.last = p.last_frame;
    f.bytesPerLine = p.bytes_per_line;
    f.pixelsPerLine = p.pixels_per_line;
    f.lines = p.lines;
    f.depth = p.depth;
    return Good;
}

Status SaneDevice::Read(unsigned char* buf, int max, int& len) {
    len = 0;
    if (!m_handle) return Inval;
    SANE_Int got = 0;
    const SANE_Status st = sane_read(h(m_handle), buf, max, &got);
    // len is set even when the status is not Good.
    len = got;
    return Status(st);
}

void SaneDevice::Cancel() {
    if (m_handle) sane_cancel(h(m_handle));
}

void SaneDevice::Close() {
    void* hd = nullptr;
    {
        QMutexLocker l(&m_handleLock);
        // The handle is taken out under the lock and closed after it is released, so Interrupt
        // finds either the open handle or null.
        std::swap(hd, m_handle);
    }
    if (hd) sane_close(h(hd));
}

void SaneDevice::Interrupt() {
    QMutexLocker l(&m_handleLock);
    // Only cancels and never closes. Holding the lock keeps Close from closing the handle during
    // the cancel.
    if (m_handle) sane_cancel(h(m_handle));
}

QString SaneDevice::StatusText(Status s) { return QString::fromUtf8(sane_strstatus(SANE_Status(s))); }

}  // namespace Scan
