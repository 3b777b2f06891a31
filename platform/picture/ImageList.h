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

    // Appends the picture of a file and returns its index. The picture is read by a picture
    // helper off the window's thread, so a window that dresses its tree is never held up by it:
    // a clear picture holds its place until it comes, and Changed tells when it does. An
    // unreadable or missing file leaves its place empty, so the indexes after it keep their
    // meaning.
    int Add(const QString& file);
    int Add(const QImage& image);
    int Count() const { return int(m_icons.size()); }
    // Pictures of files still on their way.
    bool Loading() const { return m_loading > 0; }
    // An empty icon for an index outside 1..Count.
    QIcon Icon(int index) const;
    void Clear();

signals:
    void Changed();

private:
    static QIcon iconOf(const QImage& image, const QSize& size);

    QSize m_size{16, 16};
    std::vector<QIcon> m_icons;
    int m_loading = 0;
    // Counts Clear()s: a picture asked before one has no place to go.
    int m_generation = 0;
};
