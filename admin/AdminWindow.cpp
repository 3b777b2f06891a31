/*
 * Shared helpers for the user and document-type windows. Build lays a form out as a menu bar above
 * a fixed-size client widget. FillLists refills a visible name combo and a hidden key list from
 * one query, and ClearPick deselects that pair.
 */
#include "admin/AdminWindow.h"

#include <QComboBox>
#include <QVBoxLayout>

#include "core/ModErrLog.h"
#include "platform/widgets/Colors.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "platform/system/Twips.h"

namespace AdminWindow {

namespace {
constexpr quint32 Background = 0xF2DDBD;   // light blue
}

void Info(const QString& text) { Dlg::MsgBox(text, Dlg::vbInformation); }

QWidget* Build(QvForm* form, QMenuBar*& menuBar, int widthTwips, int heightTwips) {
    form->setFont(DesignFont("Verdana", 8.25));
    Colors::SetBackColor(form, Background);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // SetFixedSize makes the form exactly as large as its contents, the client plus the menu bar,
    // and stops the user resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    menuBar = make<QMenuBar>(form, "MenuBar");
    layout->setMenuBar(menuBar);
    auto* client = make<QWidget>(form, "Client");
    client->setFixedSize(Twips::toPixels(widthTwips), Twips::toPixels(heightTwips));
    layout->addWidget(client);
    return client;
}

void FillLists(QvComboBox* names, QvListBox* keys, const QString& sql, const QString& nameColumn,
               const QString& keyColumn, const QString& tag) {
    names->Clear();
    keys->Clear();
    Db::Session s;
    // The callback returns true to keep reading; the name and the key are added in the same step,
    // so index i matches in both lists.
    if (!s.each(sql, {}, [&](const Db::Row& r) {
            names->AddItem(r.text(nameColumn));
            keys->AddItem(r.text(keyColumn));
            return true;
        }))
        ModErrLog::CheckDatabase(s, tag);
}

void ClearPick(QvComboBox* names, QvListBox* keys) {
    keys->setListIndex(-1);
    names->setListIndex(-1);
    names->widget()->setEditText(QString());
}

}  // namespace AdminWindow
