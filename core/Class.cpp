#include "core/Class.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QWidget>
#include <cfenv>
#include <cmath>
#include <limits>

#include "platform/system/ProfileFile.h"
#include "platform/system/Twips.h"

namespace {

constexpr int MarginPixels = 4;

int toTwips(int pixels) { return int(Twips::fromPixels(pixels)); }
// Saved positions come from the file and may be far out of range: keep the sum in 64 bits.
int toPixels(qint64 twips) { return Twips::toPixels(double(twips)); }

// Splits a NUL-separated name list into list[1..count] behind an empty list[0].
void splitNames(const QString& names, bool dropEmpty, QStringList& list, int& count) {
    list.clear();
    list << QString();
    QStringList items = names.split(QChar(u'\0'));
    // The text after the last NUL is the list's end, not a name.
    if (!items.isEmpty() && items.back().isEmpty()) items.removeLast();
    for (const QString& p : items)
        if (!dropEmpty || !p.isEmpty()) list << p;
    count = int(list.size()) - 1;
}

// Restores the current key (and default) however the position code leaves.
class KeyKeeper {
public:
    explicit KeyKeeper(Class& c) : c_(c), key_(c.Key()), default_(c.Default()) {}
    ~KeyKeeper() {
        c_.setKey(key_);
        c_.setDefault(default_);
    }
    KeyKeeper(const KeyKeeper&) = delete;
    KeyKeeper& operator=(const KeyKeeper&) = delete;

private:
    Class& c_;
    QString key_, default_;
};

// One axis of the rectangle kept inside [lo + margin, hi - margin]. Wide arithmetic: the saved
// values come from a file and may be anything a 32-bit number holds.
void keepOnScreen(qint64& pos, qint64& size, qint64 lo, qint64 hi, qint64 margin) {
    if (pos < lo + margin) pos = lo + margin;
    if (pos + size > hi - margin) {
        pos = hi - margin - size;
        if (pos < lo + margin) pos = lo + margin;
        if (pos + size > hi - margin) size = hi - pos - margin;
    }
}

}  // namespace

QString Class::Value() const { return ProfileFile::GetString(path_, section_, key_, default_); }

void Class::setValue(const QString& v) {
    QString text = v;
    text.remove(QChar(u'\0'));
    lastReturnCode_ = ProfileFile::WriteString(path_, section_, key_, text);
}

void Class::DeleteKey() { lastReturnCode_ = ProfileFile::DeleteKey(path_, section_, key_); }

void Class::DeleteSection() { lastReturnCode_ = ProfileFile::DeleteSection(path_, section_); }

QString Class::INISection() const { return ProfileFile::GetKeyNames(path_, section_, default_); }

void Class::setINISection(const QString& v) {
    // The text has nowhere to go: a write with no key name removes the section.
    Q_UNUSED(v);
    DeleteSection();
}

QString Class::Sections() const { return ProfileFile::GetSectionNames(path_); }

void Class::EnumerateCurrentSection(QStringList& list, int& count) const {
    splitNames(INISection(), false, list, count);
}

void Class::EnumerateAllSections(QStringList& list, int& count) const {
    splitNames(Sections(), true, list, count);
}

void Class::SaveFormPosition(QWidget& window) {
    KeyKeeper keep(*this);
    const Qt::WindowStates state = window.windowState();
    if (state & Qt::WindowMinimized) return;
    const bool maximised = state & Qt::WindowMaximized;
    key_ = QStringLiteral("Maximised");
    setValue(maximised ? QStringLiteral("1") : QStringLiteral("0"));
    if (!Success() || maximised) return;
    const QRect r = window.frameGeometry();
    const std::pair<const char*, int> values[] = {
        {"Left", toTwips(r.x())}, {"Top", toTwips(r.y())}, {"Width", toTwips(r.width())}, {"Height", toTwips(r.height())}};
    for (const auto& [key, twips] : values) {
        key_ = QString::fromLatin1(key);
        setValue(QString::number(twips));
        if (!Success()) return;
    }
}

void Class::LoadFormPosition(QWidget& window, int minWidthTwips, int minHeightTwips) {
    KeyKeeper keep(*this);
    QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        lastReturnCode_ = 0;
        return;
    }
    default_ = QStringLiteral("FAIL");
    const QRect now = window.frameGeometry();
    auto read = [this](const char* key, int current) {
        key_ = QString::fromLatin1(key);
        return CLngDefault(Value(), current);
    };
    qint64 left = read("Left", toTwips(now.x()));
    qint64 top = read("Top", toTwips(now.y()));
    qint64 width = std::max(read("Width", toTwips(now.width())), minWidthTwips);
    qint64 height = std::max(read("Height", toTwips(now.height())), minHeightTwips);

    const QRect s = screen->geometry();
    const int margin = toTwips(MarginPixels);
    keepOnScreen(left, width, toTwips(s.left()), toTwips(s.left() + s.width()), margin);
    keepOnScreen(top, height, toTwips(s.top()), toTwips(s.top() + s.height()), margin);

    // The saved size is the outer one; the frame (if the window has one yet) is not ours to size.
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    window.move(toPixels(left), toPixels(top));
    window.resize(toPixels(width) - frame.width(), toPixels(height) - frame.height());

    if (read("Maximised", 0) != 0) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

std::int32_t Class::CLngDefault(const QString& text, std::int32_t def) {
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        bool ok = false;
        const QString digits = t.mid(2);
        const qulonglong v = digits.toULongLong(&ok, 16);
        if (!ok || digits.size() > 8) return def;
        return std::int32_t(std::uint32_t(v));
    }
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(d)) return def;
    // Halves go to the even neighbour, as the conversion the settings were written for does.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(d);
    std::fesetround(mode);
    if (r < double(std::numeric_limits<std::int32_t>::min()) || r > double(std::numeric_limits<std::int32_t>::max()))
        return def;
    return std::int32_t(r);
}
