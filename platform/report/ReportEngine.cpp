#include "platform/report/ReportEngine.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSet>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/system/Clock.h"
#include "platform/system/Twips.h"

namespace Report {

QString LongDate(const QDate& d) { return QLocale::c().toString(d, QStringLiteral("dddd, d MMMM yyyy")); }
QString LongTime(const QTime& t) { return t.toString(QStringLiteral("HH:mm:ss")); }

namespace {

constexpr double A4Width = 210.0 / 25.4 * 1440.0;    // 11906 twips
constexpr double A4Height = 297.0 / 25.4 * 1440.0;   // 16838 twips
constexpr double LineWidth = 15;                      // rules and borders: one pixel of the design
constexpr double MinSqueeze = 0.6;
// A text this long is measured and laid out whole; a longer one only as far as its box needs.
constexpr qsizetype ExactChars = 4096;
constexpr qsizetype PieceChars = 1024;
// Characters that take no room kept in a row of a long text: more than anyone can tell apart.
constexpr qsizetype MostInvisible = 16;

// A section placed on a page: its rows' index (-1 for none) and its top in layout twips.
struct Placed {
    const Section* sec = nullptr;
    int row = -1;
    double y = 0;
};

QString plainText(QString s) {
    s.remove(QLatin1Char('\r'));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

// Characters that take no room of their own: marks drawn over the character before them, and
// invisible format and control characters.
bool takesNoRoom(QChar c) {
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format: return true;
    case QChar::Other_Control: return !c.isSpace();
    default: return false;
    }
}

// The white space a box's words are told apart by: the ASCII kinds.
bool separatesWords(QChar c) {
    return c == QLatin1Char(' ') || (c.unicode() >= 9 && c.unicode() <= 13);
}

// Whether a word cannot be wider than `width` in fm's font without measuring it: few enough
// characters, each printable Latin-1, which the font's own widest glyph bounds.
bool surelyNarrower(QStringView word, const QFontMetricsF& fm, double width) {
    if (double(word.size()) * fm.maxWidth() * 1.01 > width) return false;
    return std::all_of(word.begin(), word.end(), [](QChar c) {
        return (c.unicode() >= 0x20 && c.unicode() < 0x7F) || (c.unicode() >= 0xA0 && c.unicode() <= 0xFF);
    });
}

}  // namespace

QString Printable(const QString& t) {
    if (t.size() <= ExactChars) return t;
    QString out;
    qsizetype copied = 0;   // t up to here is in out, or nothing is when out is still empty
    qsizetype run = 0;      // characters that take no room, so far in a row
    for (qsizetype i = 0; i < t.size(); ++i) {
        run = takesNoRoom(t[i]) ? run + 1 : 0;
        if (run <= MostInvisible) continue;
        if (out.isEmpty()) out.reserve(t.size());
        out.append(QStringView(t).mid(copied, i - copied));
        copied = i + 1;
    }
    if (out.isEmpty()) return t;
    out.append(QStringView(t).mid(copied));
    return out;
}

double AdvanceUpTo(const QFontMetricsF& fm, const QString& t, double limit) {
    if (t.size() <= ExactChars) return fm.horizontalAdvance(t);
    double sum = 0;
    for (qsizetype at = 0; at < t.size();) {
        qsizetype end = std::min(t.size(), at + PieceChars);
        if (end < t.size() && t[end - 1].isHighSurrogate()) ++end;   // never half a character
        sum += fm.horizontalAdvance(t.mid(at, end - at));
        if (sum > limit) return sum;
        at = end;
    }
    return fm.horizontalAdvance(t);
}

FittedText FitText(const QString& text, const QFont& font, const QTextOption& option, double width, double room) {
    // Each line of Qt's layout costs time in proportion to the text after it, so a text is laid
    // out from a beginning of it, longer each time, until the lines that fit are followed by one
    // that starts inside that beginning: what a longer text adds can change only that last line.
    for (qsizetype take = std::min<qsizetype>(text.size(), ExactChars);;) {
        if (take < text.size() && text[take - 1].isHighSurrogate()) ++take;
        FittedText out;
        out.layout = std::make_unique<QTextLayout>(take == text.size() ? text : text.left(take));
        out.layout->setFont(font);
        out.layout->setTextOption(option);
        out.layout->beginLayout();
        double y = 0;
        int laid = 0;
        bool past = false;   // a line below the room was laid out
        for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            ++laid;
            if (out.lines > 0 && line.y() + line.height() > room + 0.5) {
                past = line.textStart() < take;
                break;
            }
            ++out.lines;
        }
        out.layout->endLayout();
        if (take == text.size() || past) return out;
        // The next beginning holds as many more lines as the room has left, at the characters a
        // line has taken so far (lines of blanks take thousands), with some to spare; and at
        // least twice this one, so all the layouts together cost a few times the last.
        const double perLine = double(take) / std::max(1, laid);
        const double lineHeight = laid > 0 ? y / laid : 1;
        const double more = (std::max(0.0, room - y) / std::max(1.0, lineHeight) + 2) * perLine * 1.25;
        take = std::min(text.size(), std::max(take * 2, take + qsizetype(std::min(more, double(text.size())))));
    }
}

struct Engine::Impl {
    DataReport& r;
    QDateTime now;
    double paperW = A4Width, paperH = A4Height;
    double s = 1;             // layout to paper
    double body = 0;          // page body height in layout twips
    const Section *rh, *ph, *gh, *det, *gf, *pf, *rf;
    double phH = 0, pfH = 0, rhH = 0;

    // Fixed mode: the rows of a page follow from its number.
    bool fixed = false;
    int rowCount = 0;
    int firstPageRows = 0, perPage = 1, pages = 1;
    bool footerOwnPage = false;
    // The reader is still counting its rows: page 1 is shown without them, the pages wait.
    bool pending = false;

    // Otherwise: all rows in memory and the placements of every page.
    Db::Rows owned;
    const Db::Rows* all = nullptr;
    std::vector<std::vector<Placed>> placed;

    // Rows of the page last painted in fixed mode (read from the reader on request).
    Db::Rows pageRows;
    int pageFirst = -1;

    QHash<const Control*, QFont> fonts;

    explicit Impl(DataReport& rep) : r(rep) {}

    const QFont& font(const Control& c) {
        auto it = fonts.find(&c);
        if (it != fonts.end()) return *it;
        QFont f = DesignFont(c.FontName.toLatin1().constData(), c.FontSize, c.FontBold);
        f.setStyleStrategy(QFont::PreferNoShaping);
        // The painter works in twips: a point is 20 of them.
        f.setPixelSize(std::max(1, int(std::lround(c.FontSize * 20))));
        return *fonts.insert(&c, f);
    }

    const Db::Row* rowAt(int i) {
        if (i < 0) return nullptr;
        if (all) return i < int(all->size()) ? &(*all)[size_t(i)] : nullptr;
        if (!r.Reader) return i < int(r.DataSource.size()) ? &r.DataSource[size_t(i)] : nullptr;
        if (i >= pageFirst && i < pageFirst + int(pageRows.size())) return &pageRows[size_t(i - pageFirst)];
        return nullptr;
    }

    QString text(const Control& c, const Db::Row* row, int page) const {
        if (c.Type == ControlType::Label) {
            QString t = c.Caption;
            if (t.contains(QLatin1Char('%'))) {
                t.replace(QLatin1String("%D"), LongDate(now.date()));
                t.replace(QLatin1String("%T"), LongTime(now.time()));
                t.replace(QLatin1String("%p"), QString::number(page));
                t.replace(QLatin1String("%P"), QString::number(pages));
            }
            return t;
        }
        if (c.Type != ControlType::TextBox || !row || c.DataField.isEmpty()) return QString();
        const QVariant v = row->value(c.DataField);
        return Printable(c.Format ? c.Format(v) : v.toString());
    }

    // A word wider than its box (a date, an error number) is condensed to the box's width, down
    // to MinSqueeze of its size, rather than broken inside the word; so is the whole text of a
    // box one line high (a long date) when that is enough. The factor for a text.
    double squeeze(const Control& c, const QString& t) {
        const QFontMetricsF fm(font(c));
        // Past this width nothing is condensed enough to fit: a long text is measured no further.
        const double most = c.Width / MinSqueeze;
        const double advance = AdvanceUpTo(fm, t, most);
        if (advance <= c.Width) return 1.0;
        // A little to spare: a layout's lines measure a hair wider than the metrics' advance.
        const double room = c.Width / (advance * 1.01 + 1);
        if (!c.CanGrow && c.Height < 2 * fm.height() && room >= MinSqueeze) return room;
        // Only a word wider than the box matters: words that surely are not, and words met
        // before, are not measured (a long text of short lines repeats a few words endlessly).
        double widest = 0;
        QSet<QStringView> measured;
        const QStringView all(t);
        for (qsizetype at = 0; at < all.size() && widest <= most;) {
            while (at < all.size() && separatesWords(all[at])) ++at;
            qsizetype end = at;
            while (end < all.size() && !separatesWords(all[end])) ++end;
            const QStringView w = all.mid(at, end - at);
            at = end;
            if (w.isEmpty() || surelyNarrower(w, fm, c.Width) || measured.contains(w)) continue;
            measured.insert(w);
            widest = std::max(widest, AdvanceUpTo(fm, w.toString(), most));
        }
        return widest <= c.Width ? 1.0 : std::max(MinSqueeze, c.Width / (widest * 1.01 + 1));
    }

    // The box's text laid out in a width as far down as `room`.
    FittedText fit(const Control& c, const QString& t, double width, double room) {
        QTextOption o(c.Alignment & Qt::AlignHorizontal_Mask);
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return FitText(plainText(t), font(c), o, width, room);
    }

    // The height of a growing box's text; one taller than the box and a page together is only
    // known to be so (it is cut at the page's foot whatever its height).
    double textHeight(const Control& c, const QString& t) {
        if (t.isEmpty()) return 0;
        const FittedText f = fit(c, t, c.Width / squeeze(c, t), c.Height + body);
        double h = 0;
        for (int i = 0; i < f.layout->lineCount(); ++i) h += f.layout->lineAt(i).height();
        return h;
    }

    // How much each control grows, and the section's height, for one row.
    double sectionHeight(const Section& sec, const Db::Row* row, std::vector<double>* grows = nullptr) {
        double most = 0;
        if (grows) grows->assign(sec.controls.size(), 0);
        for (size_t i = 0; i < sec.controls.size(); ++i) {
            const Control& c = *sec.controls[i];
            if (!c.CanGrow || (c.Type != ControlType::Label && c.Type != ControlType::TextBox)) continue;
            const double g = std::max(0.0, textHeight(c, text(c, row, 1)) - c.Height);
            if (grows) (*grows)[i] = g;
            most = std::max(most, g);
        }
        return sec.Height + most;
    }

    static bool grows(const Section* sec) {
        if (!sec) return false;
        return std::any_of(sec->controls.begin(), sec->controls.end(), [](const auto& c) { return c->CanGrow; });
    }

    void paginate() {
        rh = r.section(SectionKind::ReportHeader);
        ph = r.section(SectionKind::PageHeader);
        gh = r.section(SectionKind::GroupHeader);
        det = r.section(SectionKind::Detail);
        gf = r.section(SectionKind::GroupFooter);
        pf = r.section(SectionKind::PageFooter);
        rf = r.section(SectionKind::ReportFooter);
        if (r.Orientation == 2) std::swap(paperW, paperH);
        const double bodyW = paperW - 2.0 * r.Margin;
        s = r.ReportWidth > bodyW ? bodyW / r.ReportWidth : 1.0;
        body = (paperH - 2.0 * r.Margin) / s;
        rhH = rh ? sectionHeight(*rh, nullptr) : 0;
        phH = ph ? sectionHeight(*ph, nullptr) : 0;
        pfH = pf ? sectionHeight(*pf, nullptr) : 0;
        const bool grouped = !r.GroupBy.isEmpty() && (gh || gf);
        fixed = !grouped && !grows(det);
        if (fixed) paginateFixed();
        else paginateAll(grouped);
    }

    // A label that prints the number of pages: its report is counted before its first page.
    bool printsPageCount() const {
        for (const Section* sec : {rh, ph, pf, det, rf}) {
            if (!sec) continue;
            for (const auto& c : sec->controls)
                if (c->Type == ControlType::Label && c->Caption.contains(QLatin1String("%P"))) return true;
        }
        return false;
    }

    // Rows per page from the heights alone; the pages once the rows are counted.
    void paginateFixed() {
        const double limit = body - pfH;
        const double dh = std::max(1, det ? det->Height : 1);
        // A row that does not fit an empty page is still placed there, cut at its foot.
        firstPageRows = std::max(1, int(std::floor((limit - rhH - phH) / dh)));
        perPage = std::max(1, int(std::floor((limit - phH) / dh)));
        pending = r.Reader && !r.Reader->counted() && !printsPageCount();
        if (!pending) countPages(r.Reader ? std::max(0, r.Reader->count()) : int(r.DataSource.size()));
    }

    void countPages(int rows) {
        pending = false;
        rowCount = rows;
        const double limit = body - pfH;
        const double dh = std::max(1, det ? det->Height : 1);
        double yEnd;
        if (rowCount <= firstPageRows) {
            pages = 1;
            yEnd = rhH + phH + rowCount * dh;
        } else {
            const int rest = rowCount - firstPageRows;
            pages = 1 + (rest + perPage - 1) / perPage;
            yEnd = phH + (rest - (pages - 2) * perPage) * dh;
        }
        // The report footer starts a page of its own when it does not fit below the last row.
        footerOwnPage = rf && rowCount > 0 && std::min(yEnd, limit) + rf->Height > limit;
        if (footerOwnPage) ++pages;
    }

    // Walks every row: growing boxes and groups make each page depend on the ones before.
    void paginateAll(bool grouped) {
        if (r.Reader) {
            const int n = std::max(0, r.Reader->count());
            owned = r.Reader->rows(0, n);
            all = &owned;
        } else {
            all = &r.DataSource;
        }
        const double limit = body - pfH;
        double y = 0, contentTop = 0;
        auto newPage = [&] {
            placed.emplace_back();
            y = 0;
            if (placed.size() == 1 && rh) {
                placed.back().push_back({rh, -1, y});
                y += rhH;
            }
            if (ph) {
                placed.back().push_back({ph, -1, y});
                y += phH;
            }
            contentTop = y;
        };
        auto place = [&](const Section* sec, int row) {
            if (!sec) return;
            const double h = sectionHeight(*sec, rowAt(row));
            if (y + h > limit && y > contentTop) newPage();
            placed.back().push_back({sec, row, y});
            y += std::min(h, std::max(0.0, limit - y));   // taller than the page: cut at its foot
        };
        newPage();
        const int n = int(all->size());
        for (int i = 0; i < n;) {
            int end = i + 1;
            if (grouped) {
                const QString key = (*all)[size_t(i)].text(r.GroupBy);
                while (end < n && (*all)[size_t(end)].text(r.GroupBy) == key) ++end;
                place(gh, i);
            }
            for (int k = i; k < end; ++k) place(det, k);
            if (grouped) place(gf, i);
            i = end;
        }
        place(rf, -1);
        pages = int(placed.size());
    }

    // What a page holds, in order (page header and footer included, the footer last).
    std::vector<Placed> sectionsOf(int page) {
        std::vector<Placed> out;
        if (!fixed) {
            out = placed[size_t(page - 1)];
        } else {
            double y = 0;
            if (page == 1 && rh) { out.push_back({rh, -1, y}); y += rhH; }
            if (ph) { out.push_back({ph, -1, y}); y += phH; }
            const bool footerPage = footerOwnPage && page == pages;
            int first = 0, count = 0;
            if (!footerPage) {
                first = page == 1 ? 0 : firstPageRows + (page - 2) * perPage;
                count = std::max(0, std::min(page == 1 ? firstPageRows : perPage, rowCount - first));
            }
            if (pending) {
                // Page 1 before the reader has counted: a row more than the page holds tells
                // whether the rows end on it, and then how many there are.
                pageRows = r.Reader->rows(0, firstPageRows + 1);
                pageFirst = 0;
                count = std::min(firstPageRows, int(pageRows.size()));
                if (int(pageRows.size()) <= firstPageRows) countPages(count);
            } else if (r.Reader && count > 0 && pageFirst != first) {
                pageRows = r.Reader->rows(first, count);
                pageFirst = first;
            }
            const double dh = std::max(1, det ? det->Height : 1);
            for (int i = 0; i < count; ++i, y += dh) out.push_back({det, first + i, y});
            if (rf && !pending && page == pages) out.push_back({rf, -1, y});
        }
        if (pf) out.push_back({pf, -1, body - pfH});
        return out;
    }

    void paintText(QPainter& p, const Control& c, const QString& t, const QRectF& box, double bottom) {
        if (t.isEmpty()) return;
        // Most texts are one line that fits: drawn at once, without a layout.
        const QFontMetricsF fm(font(c));
        const double advance = AdvanceUpTo(fm, t, box.width());
        if (advance <= box.width() && !t.contains(QLatin1Char('\n'))) {
            double x = box.left();
            if (c.Alignment & Qt::AlignRight) x += box.width() - advance;
            else if (c.Alignment & Qt::AlignHCenter) x += (box.width() - advance) / 2;
            p.setFont(font(c));
            p.setPen(c.ForeColor);
            p.drawText(QPointF(x, box.top() + fm.ascent()), t);
            return;
        }
        const double f = squeeze(c, t);
        // Only whole lines inside the box are drawn (the first always): a clip would leave the
        // cut words in a PDF.
        const double room = std::min(box.bottom(), bottom) - box.top();
        const FittedText fitted = fit(c, t, box.width() / f, room);
        p.save();
        p.translate(box.topLeft());
        p.scale(f, 1);
        p.setPen(c.ForeColor);
        for (int i = 0; i < fitted.lines; ++i) fitted.layout->lineAt(i).draw(&p, QPointF(0, 0));
        p.restore();
    }

    void paintSection(QPainter& p, const Section& sec, const Db::Row* row, double top, double bottom, int page) {
        std::vector<double> g;
        sectionHeight(sec, row, &g);
        for (size_t i = 0; i < sec.controls.size(); ++i) {
            const Control& c = *sec.controls[i];
            // What lies below a growing box (starts lower and ends lower) moves down by its growth.
            double shift = 0;
            for (size_t k = 0; k < sec.controls.size(); ++k) {
                const Control& grower = *sec.controls[k];
                if (g[k] > 0 && c.Top > grower.Top && c.Top + c.Height > grower.Top + grower.Height)
                    shift = std::max(shift, g[k]);
            }
            QRectF box(c.Left, top + c.Top + shift, c.Width, c.Height + g[i]);
            if (box.top() >= bottom) continue;
            QRectF shown = box;
            shown.setBottom(std::min(box.bottom(), bottom));
            switch (c.Type) {
            case ControlType::Line:
                p.setPen(QPen(c.ForeColor, LineWidth));
                p.drawLine(box.topLeft(), box.bottomRight());
                break;
            case ControlType::Image:
                if (!c.Picture.isNull()) {
                    QSizeF sz = QSizeF(c.Picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
                    p.save();
                    p.setClipRect(shown);
                    p.drawImage(QRectF(box.topLeft(), sz), c.Picture);
                    p.restore();
                }
                break;
            default:
                if (c.BackColor.isValid()) p.fillRect(shown, c.BackColor);
                if (c.BorderColor.isValid()) {
                    p.setPen(QPen(c.BorderColor, LineWidth));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(shown);
                }
                if (c.Type != ControlType::Shape) paintText(p, c, text(c, row, page), box, bottom);
            }
        }
    }
};

Engine::Engine(DataReport& r) : d(std::make_unique<Impl>(r)) {
    d->now = Clock::Now();
    d->paginate();
}

Engine::~Engine() = default;

int Engine::pageCount() const {
    if (d->pending) d->countPages(std::max(0, d->r.Reader->count()));
    return d->pages;
}

bool Engine::pagesKnown() const {
    if (d->pending && d->r.Reader->counted()) pageCount();
    return !d->pending;
}
QSizeF Engine::paperSize() const { return {d->paperW, d->paperH}; }
double Engine::scale() const { return d->s; }

void Engine::paintPage(QPainter& p, int page) {
    if (page < 1 || (page > 1 && page > pageCount())) return;   // page 1 is there before the count
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(d->r.Margin, d->r.Margin);
    p.scale(d->s, d->s);
    const std::vector<Placed> list = d->sectionsOf(page);
    const double footerTop = d->body - d->pfH;
    for (const Placed& pl : list) {
        const bool footer = pl.sec == d->pf;
        d->paintSection(p, *pl.sec, d->rowAt(pl.row), pl.y, footer ? d->body : footerTop, page);
    }
    p.restore();
}

namespace {
void setFullPage(QPagedPaintDevice& dev, const Engine& e) {
    const QSizeF paper = e.paperSize();
    const bool landscape = paper.width() > paper.height();
    dev.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                  QMarginsF(0, 0, 0, 0)));
}

bool paintRange(Engine& e, QPagedPaintDevice& dev, QPainter& p, int resolution, int from, int to) {
    if (!p.isActive()) return false;
    p.scale(resolution / 1440.0, resolution / 1440.0);
    for (int page = from; page <= to; ++page) {
        if (page > from && !dev.newPage()) return false;
        e.paintPage(p, page);
    }
    return p.end();
}
}  // namespace

std::optional<QString> WritePdf(Engine& e, const QString& file, const QString& title) {
    QPdfWriter w(file);
    w.setTitle(title);
    w.setCreator(QStringLiteral("Quorvane"));
    setFullPage(w, e);
    QPainter p;
    if (!p.begin(&w) || !paintRange(e, w, p, w.resolution(), 1, e.pageCount()))
        return QStringLiteral("Cannot write %1").arg(file);
    return std::nullopt;
}

std::optional<QString> WritePdf(DataReport& r, const QString& file) {
    Engine e(r);
    return WritePdf(e, file, r.Caption());
}

bool PrintPages(Engine& e, QPrinter& printer, int from, int to) {
    printer.setFullPage(true);
    setFullPage(printer, e);
    from = std::max(1, from);
    to = std::min(e.pageCount(), to);
    QPainter p;
    return p.begin(&printer) && paintRange(e, printer, p, printer.resolution(), from, to);
}

}  // namespace Report
