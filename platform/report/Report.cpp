/*
 * Builds and searches the report layout and runs its modal show. Sections and controls are held by
 * unique_ptr and found by case-insensitive name, taking the first match, or sections by 1-based
 * position. checkBindings tests the bound columns against one row only. Show passes the report to
 * the current Provider, by default a modal preview window.
 */
#include "platform/report/Report.h"

#include "platform/report/ReportPreview.h"

namespace Report {

Control* Section::Controls(const QString& n) {
    for (auto& c : controls)
        if (c->Name.compare(n, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

Control& Section::add(const QString& n, bool textBox) {
    // A control added by name alone gets zero place and size.
    return add(n, textBox ? ControlType::TextBox : ControlType::Label, 0, 0, 0, 0);
}

Control& Section::add(const QString& n, ControlType type, int left, int top, int width, int height) {
    // Held by unique_ptr, so the returned reference stays valid as more controls are added.
    controls.push_back(std::make_unique<Control>());
    Control& c = *controls.back();
    c.Name = n;
    c.Type = type;
    c.isTextBox = type == ControlType::TextBox;
    c.Left = left;
    c.Top = top;
    c.Width = width;
    c.Height = height;
    return c;
}

Section* DataReport::Sections(const QString& n) {
    for (auto& s : sections)
        if (s->Name.compare(n, Qt::CaseInsensitive) == 0) return s.get();
    return nullptr;
}

// Position 1 is the first section added; 0, a negative number or one past the count gives nullptr.
Section* DataReport::Sections(int position) {
    return position >= 1 && position <= int(sections.size()) ? sections[size_t(position - 1)].get() : nullptr;
}

Section& DataReport::addSection(const QString& n) {
    sections.push_back(std::make_unique<Section>());
    sections.back()->Name = n;
    return *sections.back();
}

Section& DataReport::addSection(const QString& n, SectionKind kind, int height) {
    Section& s = addSection(n);
    s.Kind = kind;
    s.Height = height;
    return s;
}

Section* DataReport::section(SectionKind kind) {
    for (auto& s : sections)
        if (s->Kind == kind) return s.get();
    return nullptr;
}

QString DataReport::Caption() const { return QStringLiteral("Quorvane - %1 (DataReport)").arg(name); }

std::optional<QString> DataReport::checkBindings() {
    // Only the first row is read: a one-row range from the reader, else DataSource's first row.
    // With no rows nothing is checked and the report can be shown.
    Db::Rows first = Reader ? Reader->rows(0, 1) : Db::Rows(DataSource.begin(), DataSource.begin() + std::min<size_t>(1, DataSource.size()));
    if (first.empty()) return std::nullopt;
    const Db::Row& row = first.front();
    QStringList fields;
    for (auto& s : sections)
        for (auto& c : s->controls)
            if (c->Type == ControlType::TextBox && !c->DataField.isEmpty()) fields << c->DataField;
    if (!GroupBy.isEmpty()) fields << GroupBy;
    // Only the first missing column is reported.
    for (const QString& f : fields)
        if (!row.has(f)) return QStringLiteral("Data field '%1' not found").arg(f);
    return std::nullopt;
}

namespace {
class PreviewProvider final : public Provider {
public:
    void show(DataReport& r) override {
        Preview w(r);
        w.exec();
    }
};
PreviewProvider preview;
Provider* current = &preview;
}  // namespace

// Passing nullptr falls back to the preview, so current is never null.
void setProvider(Provider* p) { current = p ? p : &preview; }
void Show(DataReport& r) { current->show(r); }

}  // namespace Report
