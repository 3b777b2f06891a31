#pragma once
// The picture lists that the tree and the toolbar draw their icons from. Pictures are kept by
// their 1-based position, the numbers the windows give nodes and buttons.
#include <QIcon>
#include <QObject>
#include <QSize>
#include <vector>

class QvImageList : public QObject {
    Q_OBJECT
public:
    explicit QvImageList(QObject* parent = nullptr);

    // Size every picture is loaded at, in pixels (16 x 16 unless the window says otherwise).
    void setImageWidth(int px) { m_size.setWidth(px); }
    void setImageHeight(int px) { m_size.setHeight(px); }
    int ImageWidth() const { return m_size.width(); }
    int ImageHeight() const { return m_size.height(); }

    // Appends the picture of a file and returns its index. An unreadable or missing file still
    // takes its place, with an empty picture, so the indexes after it keep their meaning;
    // ok (when given) tells whether the picture was read.
    int Add(const QString& file, bool* ok = nullptr);
    int Add(const QImage& image);
    int Count() const { return int(m_icons.size()); }
    // An empty icon for an index outside 1..Count.
    QIcon Icon(int index) const;
    void Clear();

signals:
    void Changed();

private:
    QSize m_size{16, 16};
    std::vector<QIcon> m_icons;
};
