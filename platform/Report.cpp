/*
 * Finds a report's sections and controls by case-insensitive name, or sections by 1-based
 * position, and appends new ones the report owns. Show goes through the current Provider, which
 * falls back to a preview that shows nothing.
 */
#include "platform/Report.h"

namespace Report {

Control* Section::Controls(const QString& n) {
    for (auto& c : controls)
        if (c->Name.compare(n, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

Control& Section::add(const QString& n, bool textBox) {
    controls.push_back(std::make_unique<Control>());
    controls.back()->Name = n;
    controls.back()->isTextBox = textBox;
    return *controls.back();
}

Section* DataReport::Sections(const QString& n) {
    for (auto& s : sections)
        if (s->Name.compare(n, Qt::CaseInsensitive) == 0) return s.get();
    return nullptr;
}

// Position 1 is the first section added; 0 or any position past the count gives nullptr.
Section* DataReport::Sections(int position) {
    return position >= 1 && position <= int(sections.size()) ? sections[size_t(position - 1)].get() : nullptr;
}

Section& DataReport::addSection(const QString& n) {
    sections.push_back(std::make_unique<Section>());
    sections.back()->Name = n;
    return *sections.back();
}

namespace {
class NoPreview final : public Provider {
public:
    void show(DataReport&) override {}   // the preview window comes with the report engine
};
NoPreview noPreview;
Provider* current = &noPreview;
}  // namespace

// A null provider restores the default, so current is never null and Show needs no check.
void setProvider(Provider* p) { current = p ? p : &noPreview; }
void Show(DataReport& r) { current->show(r); }

}  // namespace Report
