#pragma once
// The image view: shows a picture file (or an image in memory) fitted inside the control, with
// an optional single-line border. A file is decoded at the size it is shown, never at full size,
// so a large photograph in a small thumbnail costs little memory and time.
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "picturewire/PictureProtocol.h"

namespace QvPicture {
// Every picture file is decoded in a picture helper (platform/picture/PictureHelpers.h), never here.

// Whether file's header promises a picture that may be decoded.
bool Readable(const QString& file);
// Decodes a picture file scaled to fit inside box, keeping its aspect ratio; a picture smaller
// than the box is enlarged only when enlarge is set. A null image when the file is missing,
// unreadable, over the decoding budget or its helper's limits, or box is empty. The image never
// comes back larger than the fitted size, whatever the decoder hands over.
QImage Read(const QString& file, const QSize& box, bool enlarge);
// Reads file as Read does on the small pictures' own thread (pictures the size of an icon, which
// never wait behind a window's big ones), then hands the image to deliver on the window's thread.
// deliver is dropped when the program ends first.
void ReadSmall(const QString& file, const QSize& box, bool enlarge, std::function<void(const QImage&)> deliver);
}  // namespace QvPicture

class QvImageView : public QWidget {
    Q_OBJECT
public:
    explicit QvImageView(QWidget* parent = nullptr);

    // Shows the picture of file, decoded at the control's size by a picture helper on a worker
    // thread: the window's thread waits for it only a short moment (AnswerWaitMs), and not at all
    // while no helper stands ready for it (PictureHelpers::WindowReady). False (and
    // nothing shown) when the file is missing or was found undecodable within that moment; when
    // the answer is late it is true, the pending picture shows meanwhile and the answer replaces
    // it when it comes (Loaded tells). Giving the name it already shows reads it again, and keeps
    // what it shows until a picture replaces it: a read that fails or is late never takes it
    // away. While the control has no size yet, only the file's header is checked and the picture
    // is decoded when the control gets its size.
    bool LoadFile(const QString& file);
    // As LoadFile, but a file that cannot be decoded leaves the control as it was (its file and
    // picture): for a look that changes only when its new picture can be shown.
    bool ReplaceFile(const QString& file);
    // The picture file shown while the control's own picture is on its way (or instead of it
    // when it cannot be decoded): the type's picture, which the caller names. Empty: nothing.
    // Decoded once per size for every control that names it.
    void SetPending(const QString& file);
    QString PendingPicture() const { return m_placeholderFile; }
    // A read of the control's file is on its way.
    bool Loading() const { return m_answer != nullptr; }
    // What the control paints now: its picture, the pending picture, or null. Never waits.
    QImage Shown() const;
    // It shows its own picture (not the pending one, not nothing).
    bool ShowsPicture() const { return !m_shown.isNull(); }
    // How long the window's thread waits for a picture before it shows the pending one.
    static constexpr int AnswerWaitMs = 80;
    // Names the picture file to show but leaves its decoding to someone else (a pool of threads):
    // only the file's header is checked now, as LoadFile checks it for a control without a size
    // (false, and nothing shown, when it cannot be decoded). Until ShowDecoded hands the picture
    // over the control paints none; Image() decodes it at once.
    bool LoadFileLater(const QString& file);
    // Names the picture file to show and leaves all reading of it, its header included, to
    // whoever decodes it elsewhere: nothing is read now. The control paints none until
    // ShowDecoded hands the picture over. A control without a size yet is loaded as LoadFile
    // loads it (false when the file's header refuses it).
    bool AwaitFile(const QString& file);
    // The picture of file decoded elsewhere for a control of size box (PictureBox() when it was
    // asked for); ignored unless the control still waits for that file.
    void ShowDecoded(const QString& file, const QSize& box, const QImage& image);
    // Waiting for ShowDecoded.
    bool Pending() const { return m_pending; }
    // The size a picture is fitted into: the control inside its border.
    QSize PictureBox() const { return box(); }
    QString FileName() const { return m_file; }
    // Shows an image held in memory, fitted in the same way.
    void setImage(const QImage& image);
    // Shows nothing.
    void Clear();
    // The picture as decoded for the current size (null when nothing is shown): a read on its way
    // is waited for, however long it takes. The windows paint Shown(); this is for whoever needs
    // the control's own pixels.
    QImage Image() const;

    // 0 none, 1 single line.
    int BorderStyle() const { return m_border; }
    void setBorderStyle(int style);
    // Off: a picture smaller than the control keeps its size. On: it is enlarged to fit.
    bool Stretch() const { return m_stretch; }
    void setStretch(bool on);

    struct Answer;

signals:
    // A read that was late has ended: ok when its picture now shows.
    void Loaded(bool ok);
    void Click();
    void DblClick();
    // Mouse arguments as the windows take them: button 1 left, 2 right, 4 middle; shift bits
    // 1 Shift, 2 Ctrl, 4 Alt; x and y in twips from the control's top-left corner.
    void MouseDown(int button, int shift, float x, float y);
    void MouseUp(int button, int shift, float x, float y);
    void MouseMove(int button, int shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QSize box() const;
    // Fits the picture to the control's size again when that size has changed since; a hidden
    // control gets no resize events, so this runs when the picture is read or painted.
    void fit() const;
    void refit();
    // Asks for m_file at the control's size (only its header when probe) on a worker and waits a
    // short moment for the answer; restore names what a failure brings back (keep) or nothing.
    bool read(bool probe, bool keep, const QString& restore);
    void take(const std::shared_ptr<Answer>& answer, bool late);
    void dropRead();
    QImage placeholder() const;

    QString m_file;
    QImage m_source;   // an image given in memory, kept to fit it again after a resize
    mutable QImage m_shown;
    mutable QSize m_fitBox;   // the size m_shown was fitted to
    mutable bool m_pending = false;   // m_file named, its picture decoded elsewhere
    mutable std::shared_ptr<Answer> m_answer;   // the read on its way
    bool m_failed = false;   // m_file cannot be shown: the pending picture stands for it
    QString m_placeholderFile;
    int m_border = 0;
    bool m_stretch = false;
    bool m_pressed = false;
};
