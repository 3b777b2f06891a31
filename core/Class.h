#pragma once
// Reader and writer of one settings (profile) file at a time: set Path, Section and Key, then
// read or assign Value. Reads of a missing key or section give Default. Writes record their
// result in LastReturnCode (0 = failure).
#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;

class Class {
public:
    std::int32_t LastReturnCode() const { return lastReturnCode_; }
    bool Success() const { return lastReturnCode_ != 0; }

    void setDefault(const QString& v) { default_ = v; }
    QString Default() const { return default_; }
    void setPath(const QString& v) { path_ = v; }
    QString Path() const { return path_; }
    void setKey(const QString& v) { key_ = v; }
    QString Key() const { return key_; }
    void setSection(const QString& v) { section_ = v; }
    QString Section() const { return section_; }

    // At most 254 characters; Default when the key or section is missing.
    QString Value() const;
    // NUL characters are dropped before the write.
    void setValue(const QString& v);
    void DeleteKey();
    void DeleteSection();

    // The key names of Section, each followed by a NUL; Default when the section is missing.
    QString INISection() const;
    // A write without a key name: the section goes.
    void setINISection(const QString& v);
    // Every section name of the file, each followed by a NUL.
    QString Sections() const;

    // list[1..count] = the key names of Section in file order; list[0] is an empty element.
    void EnumerateCurrentSection(QStringList& list, int& count) const;
    // list[1..count] = the section names of the file, empty names left out; list[0] is empty.
    void EnumerateAllSections(QStringList& list, int& count) const;

    // Keeps the window's place in the current section (keys Maximised, Left, Top, Width, Height,
    // in twips); a minimised window writes nothing, a maximised one only Maximised.
    void SaveFormPosition(QWidget& window);
    // Puts the window back where SaveFormPosition left it, at least minWidth x minHeight twips
    // and inside its screen with a margin of 4 pixels; missing or unreadable values keep the
    // window's current ones.
    void LoadFormPosition(QWidget& window, int minWidthTwips, int minHeightTwips);

    // text as a whole number (decimal, a fraction rounded half to even, or &H hexadecimal);
    // def when it is not one or does not fit 32 bits.
    static std::int32_t CLngDefault(const QString& text, std::int32_t def);

private:
    QString path_, section_, key_, default_;
    std::int32_t lastReturnCode_ = 0;
};
