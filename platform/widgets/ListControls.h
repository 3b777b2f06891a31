#pragma once
// List box and combo box as the windows expect them: writing ListIndex runs the Click handler at
// once, before the write returns, and only when the index changes; adding, removing or clearing
// entries runs nothing; setting Text selects the entry equal to it. A user's pick runs Click once.
// Connect Click directly (the default for objects of one thread) so that it runs inside the write.
#include <QString>
#include <QWidget>

class QListWidget;
class QComboBox;

// The rule both controls share, over whichever Qt widget shows the entries.
class QvListRule {
public:
    virtual ~QvListRule() = default;

    int ListIndex() const { return m_index; }
    // -1 selects nothing. False (and nothing happens) for an index outside -1..ListCount-1.
    bool setListIndex(int index);
    // Adds an entry at the end, or before the entry at index (0-based); false for an index
    // past the end.
    bool AddItem(const QString& item, int index = -1);
    // False for an index outside the list. The selected entry stays selected; removing it
    // leaves nothing selected.
    bool RemoveItem(int index);
    void Clear();
    int ListCount() const { return rawCount(); }
    // The text of entry i (0-based); empty outside the list.
    QString List(int i) const;
    bool setList(int i, const QString& text);
    // Index of the entry equal to text: the same letters first, else the same letters in
    // another case; -1 when none is.
    int FindEntry(const QString& text) const;
    // The selected entry's text ("" when none is selected).
    virtual QString Text() const;
    // Selects the entry equal to text (nothing when none is), through setListIndex.
    virtual void setText(const QString& text);

protected:
    // The widget side: the entries as the widget holds them, shown without raising anything.
    virtual int rawCount() const = 0;
    virtual QString rawText(int i) const = 0;
    virtual void rawInsert(int i, const QString& text) = 0;
    virtual void rawRemove(int i) = 0;
    virtual void rawSetText(int i, const QString& text) = 0;
    virtual void rawClear() = 0;
    // Shows index as the selected entry. write: ListIndex is being written; otherwise the
    // entries changed and the selection is only shown again.
    virtual void rawShow(int index, bool write) = 0;
    virtual void fireClick() = 0;

    // The widget reports the entry the user picked.
    void userPicked(int index);
    // Runs a change of the widget's entries, then shows the selection again as it must be.
    template <class F> void quietly(F&& change, bool write = false) {
        const bool was = m_quiet;
        m_quiet = true;
        change();
        rawShow(m_index, write);
        m_quiet = was;
    }
    bool quiet() const { return m_quiet; }

private:
    int m_index = -1;
    bool m_quiet = false;
};

class QvListBox : public QWidget, public QvListRule {
    Q_OBJECT
public:
    explicit QvListBox(QWidget* parent = nullptr);
    // The Qt widget inside, for looks and for tests that click.
    QListWidget* widget() const { return m_view; }

signals:
    void Click();

protected:
    void resizeEvent(QResizeEvent* e) override;
    int rawCount() const override;
    QString rawText(int i) const override;
    void rawInsert(int i, const QString& text) override;
    void rawRemove(int i) override;
    void rawSetText(int i, const QString& text) override;
    void rawClear() override;
    void rawShow(int index, bool write) override;
    void fireClick() override { emit Click(); }

private:
    QListWidget* m_view;
};

// A drop-down list by default; setEditable(true) gives the combo with a text box, whose Text is
// what the box holds.
class QvComboBox : public QWidget, public QvListRule {
    Q_OBJECT
public:
    explicit QvComboBox(QWidget* parent = nullptr);
    QComboBox* widget() const { return m_view; }

    void setEditable(bool on);
    bool Editable() const;
    QString Text() const override;
    // Selects the equal entry as a list does; an editable combo then holds text in its box
    // whether or not an entry equals it.
    void setText(const QString& text) override;

signals:
    void Click();

protected:
    void resizeEvent(QResizeEvent* e) override;
    int rawCount() const override;
    QString rawText(int i) const override;
    void rawInsert(int i, const QString& text) override;
    void rawRemove(int i) override;
    void rawSetText(int i, const QString& text) override;
    void rawClear() override;
    void rawShow(int index, bool write) override;
    void fireClick() override { emit Click(); }

private:
    void hold();
    QComboBox* m_view;
    QString m_held;   // the box's text before the entries changed
};
