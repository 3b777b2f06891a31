#include "core/SafeName.h"
#include "entry/ModNewThum.h"

#include <algorithm>

#include "assets/Pictures.h"
#include "core/ModHeader.h"
#include "entry/FrmNew.h"
#include "platform/widgets/CardStrip.h"

namespace ModNewThum {

QString PictureOf(const NewMediaRec& rec) {
    if (rec.MediaiD == QLatin1String("01"))
        return SafeName::IsBareName(rec.FileWithExt) ? ModHeader::TempDir + rec.FileWithExt : QString();
    const QString picture = Pictures::TypePicture(rec.MediaiD, false);
    return picture.isEmpty() ? QString() : ModHeader::ServerImagePath + picture;
}

void ClearThumNew() {
    FrmNew& f = Form<FrmNew>();
    // Every card that exists, whatever NewThumCount says: a card left behind would show a media
    // that is no longer pending.
    for (int k = f.ThumCards(); k >= 1; --k) {
        if (k == 1) {
            for (QWidget* w : CardStrip::CardControls(f, 1)) w->hide();
        } else {
            CardStrip::DropCard(f, k);
        }
    }
    f.ThumRow->resize(f.ThumRow->width(), f.Media[1]->height());
}

void LoadThumCtlNew(int k) {
    FrmNew& f = Form<FrmNew>();
    if (k < 2 || k != f.ThumCards() + 1) return;
    CardStrip::CopyCard(f, k);
    f.WireCard(k);
}

void LoadThumNew() {
    using namespace ModHeader;
    FrmNew& f = Form<FrmNew>();
    const int m = std::max(0, int(NewMediaList.size()) - 1);
    // Cards beyond the list are left from a strip that was not emptied: they go.
    for (int k = f.ThumCards(); k > std::max(m, 1); --k) CardStrip::DropCard(f, k);
    NewThumCount = 0;
    for (int i = 1; i <= m; ++i) {
        const int k = ++NewThumCount;
        if (k >= 2 && k > f.ThumCards()) LoadThumCtlNew(k);
        const NewMediaRec& r = NewMediaList[size_t(i)];
        // A type without a picture shows none, never the picture of another media.
        const QString picture = PictureOf(r);
        // A photo's card shows the image type's picture while its own is on its way, and
        // instead of it when it cannot be shown; a type's picture that cannot be shows none.
        const QString pending = r.MediaiD == QLatin1String("01")
                                    ? ModHeader::ServerImagePath + Pictures::UnreadableImagePicture()
                                    : QString();
        f.ImageThum[k]->SetPending(pending);
        if (picture.isEmpty() || (!f.ImageThum[k]->LoadFile(picture) && pending.isEmpty())) f.ImageThum[k]->Clear();
        f.lblName[k]->setText(r.FileWithExt);
        f.LblIndex[k]->setText(QStringLiteral("Record No ") + QString::number(i));
        f.LbltTitleThum[k]->setText(r.Title);
        f.LbltDescThum[k]->setText(r.tDesc);
        f.LbltNoteThum[k]->setText(r.Note);
    }
    ArrangeThumNew();
}

void ArrangeThumNew() {
    FrmNew& f = Form<FrmNew>();
    const int n = std::min(ModHeader::NewThumCount, f.ThumCards());
    for (int k = 1; k <= n; ++k) {
        if (k >= 2) {
            const QRect before = f.Media[k - 1]->geometry();
            f.Media[k]->move(f.Media[1]->x(), before.y() + before.height());
        }
        for (QWidget* w : CardStrip::CardControls(f, k)) w->show();
        f.ImgtUpdate[k]->raise();   // lies over the name's right end
    }
    f.ThumRow->resize(f.ThumRow->width(), std::max(n, 1) * f.Media[1]->height());
    SetThumScrollNew();
}

void SetThumScrollNew() {
    FrmNew& f = Form<FrmNew>();
    CardStrip::FitScroll(f.VScr, f.ThumRow, f.ThumArea);
}

}  // namespace ModNewThum
