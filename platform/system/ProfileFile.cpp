#include "platform/system/ProfileFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <optional>
#include <vector>

namespace ProfileFile {

namespace {

const QChar Nul(u'\0');

// One line of the file with its own line end. An untouched line keeps its bytes, so a rewrite
// gives back every line it does not concern exactly as it was read, even bytes that are not
// UTF-8; the text is what the lookups see.
struct Line {
    QString text;
    QString eol;      // "\n", "\r\n", or "" for a last line without one
    QByteArray raw;   // the line's bytes as read; empty for a new or changed line
    Line(QString t, QString e, QByteArray r = QByteArray()) : text(std::move(t)), eol(std::move(e)), raw(std::move(r)) {}
    void set(const QString& t) {
        text = t;
        raw.clear();
    }
    QByteArray bytes() const { return (raw.isNull() ? text.toUtf8() : raw) + eol.toLatin1(); }
};

struct Document {
    bool bom = false;
    std::vector<Line> lines;

    // New lines follow the file's own convention.
    QString eol() const {
        for (const Line& l : lines)
            if (!l.eol.isEmpty()) return l.eol;
        return QStringLiteral("\n");
    }
};

// Names are read without the blanks around them, so they are looked up and written that way too.
bool sameName(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The name of a "[Name]" header line, nothing for any other line.
std::optional<QString> headerName(const QString& text) {
    const QString t = text.trimmed();
    if (!t.startsWith(u'[')) return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    return t.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

// The key of a "Key=Value" line, nothing for headers, comments and other lines.
std::optional<QString> keyName(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith(u'[') || t.startsWith(u';')) return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0) return std::nullopt;
    return t.left(eq).trimmed();
}

QString valueOf(const QString& text) {
    QString v = text.mid(text.indexOf(u'=') + 1).trimmed();
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Reads the file; false only when it exists and cannot be read. A missing file is empty.
bool load(const QString& path, Document& doc) {
    QFile f(path);
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray all = f.readAll();
    if (all.startsWith("\xEF\xBB\xBF")) {
        doc.bom = true;
        all.remove(0, 3);
    }
    qsizetype start = 0;
    while (start < all.size()) {
        const qsizetype nl = all.indexOf('\n', start);
        if (nl < 0) {
            const QByteArray raw = all.mid(start);
            doc.lines.emplace_back(QString::fromUtf8(raw), QString(), raw);
            break;
        }
        const bool crlf = nl > start && all[nl - 1] == '\r';
        const QByteArray raw = all.mid(start, nl - start - (crlf ? 1 : 0));
        doc.lines.emplace_back(QString::fromUtf8(raw), crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"), raw);
        start = nl + 1;
    }
    return true;
}

bool save(const QString& path, const Document& doc) {
    QByteArray bytes;
    if (doc.bom) bytes += "\xEF\xBB\xBF";
    for (const Line& l : doc.lines) bytes += l.bytes();
    QSaveFile f(path);
    // A folder the user may not create files in can still hold a writable settings file.
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// Index of the first header of the section, or -1.
qsizetype findSection(const Document& doc, const QString& section) {
    for (qsizetype i = 0; i < qsizetype(doc.lines.size()); ++i) {
        const auto name = headerName(doc.lines[i].text);
        if (name && sameName(*name, section)) return i;
    }
    return -1;
}

// One past the section's last line: the next header or the end of the file.
qsizetype sectionEnd(const Document& doc, qsizetype header) {
    qsizetype i = header + 1;
    while (i < qsizetype(doc.lines.size()) && !headerName(doc.lines[i].text)) ++i;
    return i;
}

qsizetype findKey(const Document& doc, qsizetype header, const QString& key) {
    const qsizetype end = sectionEnd(doc, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const auto name = keyName(doc.lines[i].text);
        if (name && sameName(*name, key)) return i;
    }
    return -1;
}

// What fits a buffer of the given size once its closing NUL is counted.
QString fitValue(const QString& v, int bufferSize) {
    // In qsizetype: bufferSize - 1 overflows an int at INT_MIN.
    const qsizetype room = std::max<qsizetype>(0, qsizetype(bufferSize) - 1);
    if (v.size() <= room) return v;
    qsizetype n = room;
    if (n > 0 && v[n - 1].isHighSurrogate()) --n;  // never split a character
    return v.left(n);
}

// A list of names, each closed by a NUL, keeping the whole names that fit the buffer together
// with the list's final NUL.
QString fitList(const QStringList& names, int bufferSize) {
    QString out;
    for (const QString& n : names) {
        if (out.size() + n.size() + 1 > qsizetype(bufferSize) - 1) break;
        out += n + Nul;
    }
    return out;
}

bool hasLineBreakOrNul(const QString& s) {
    return s.contains(u'\n') || s.contains(u'\r') || s.contains(Nul);
}

bool validSection(const QString& s) { return !hasLineBreakOrNul(s) && !s.contains(u']'); }

bool validKey(const QString& k) {
    const QString t = k.trimmed();
    return !t.isEmpty() && !hasLineBreakOrNul(k) && !k.contains(u'=') && !t.startsWith(u'[') &&
           !t.startsWith(u';');
}

// Loads the file, lets edit change it, and writes it back when edit reports a change.
template <class Edit> int modify(const QString& path, Edit edit) {
    Document doc;
    if (!load(path, doc)) return 0;
    if (!edit(doc)) return 1;
    return save(path, doc) ? 1 : 0;
}

// Gives the line before a new one its line end, when it is the file's last and has none.
void closeLine(Document& doc, qsizetype before) {
    if (before >= 0 && doc.lines[before].eol.isEmpty()) doc.lines[before].eol = doc.eol();
}

}  // namespace

QString GetString(const QString& file, const QString& section, const QString& key, const QString& def,
                  int bufferSize) {
    Document doc;
    if (load(file, doc)) {
        const qsizetype h = findSection(doc, section);
        const qsizetype k = h < 0 ? -1 : findKey(doc, h, key);
        if (k >= 0) return fitValue(valueOf(doc.lines[k].text), bufferSize);
    }
    return fitValue(def, bufferSize);
}

QString GetKeyNames(const QString& file, const QString& section, const QString& def, int bufferSize) {
    Document doc;
    const qsizetype h = load(file, doc) ? findSection(doc, section) : -1;
    if (h < 0) return fitValue(def, bufferSize);
    QStringList names;
    const qsizetype end = sectionEnd(doc, h);
    for (qsizetype i = h + 1; i < end; ++i)
        if (const auto name = keyName(doc.lines[i].text)) names << *name;
    return fitList(names, bufferSize);
}

QString GetSectionNames(const QString& file, int bufferSize) {
    Document doc;
    if (!load(file, doc)) return QString();
    QStringList names;
    for (const Line& l : doc.lines)
        if (const auto name = headerName(l.text)) names << *name;
    return fitList(names, bufferSize);
}

int WriteString(const QString& file, const QString& section, const QString& key, const QString& value) {
    if (!validSection(section) || !validKey(key) || hasLineBreakOrNul(value)) return 0;
    return modify(file, [&](Document& doc) {
        const QString line = key.trimmed() + u'=' + value;
        const qsizetype h = findSection(doc, section);
        if (h < 0) {
            const QString eol = doc.eol();
            closeLine(doc, qsizetype(doc.lines.size()) - 1);
            doc.lines.emplace_back(u'[' + section.trimmed() + u']', eol);
            doc.lines.emplace_back(line, eol);
            return true;
        }
        const qsizetype k = findKey(doc, h, key);
        if (k >= 0) {
            if (doc.lines[k].text == line) return false;
            doc.lines[k].set(line);
            return true;
        }
        // After the section's last non-blank line, so blank lines keep separating sections.
        qsizetype at = sectionEnd(doc, h);
        while (at > h + 1 && doc.lines[at - 1].text.trimmed().isEmpty()) --at;
        const QString eol = doc.eol();
        closeLine(doc, at - 1);
        doc.lines.insert(doc.lines.begin() + at, Line(line, eol));
        return true;
    });
}

int DeleteKey(const QString& file, const QString& section, const QString& key) {
    return modify(file, [&](Document& doc) {
        const qsizetype h = findSection(doc, section);
        const qsizetype k = h < 0 ? -1 : findKey(doc, h, key);
        if (k < 0) return false;
        doc.lines.erase(doc.lines.begin() + k);
        return true;
    });
}

int DeleteSection(const QString& file, const QString& section) {
    return modify(file, [&](Document& doc) {
        const qsizetype h = findSection(doc, section);
        if (h < 0) return false;
        doc.lines.erase(doc.lines.begin() + h, doc.lines.begin() + sectionEnd(doc, h));
        return true;
    });
}

}  // namespace ProfileFile
