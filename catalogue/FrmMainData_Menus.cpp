// The menu bar and toolbar commands, the log views and the about window.
#include <QEvent>
#include <QMouseEvent>
#include <functional>
#include <memory>

#include "admin/FrmLoginSetup.h"
#include "admin/FrmSource.h"
#include "admin/ModReport.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "catalogue/frmSplash.h"
#include "core/LogRows.h"
#include "core/ModHeader.h"
#include "core/ModLog.h"
#include "core/Rights.h"
#include "platform/widgets/Dialogs.h"
#include "platform/report/Report.h"
#include "search/FrmSearch.h"
#include "search/FrmSearchMedia.h"

namespace {

// A left click into a watched control runs the handler once the button is let go inside it.
class ClickHook : public QObject {
public:
    ClickHook(QWidget* watched, std::function<void()> fn) : QObject(watched), m_fn(std::move(fn)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonRelease) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton && static_cast<QWidget*>(o)->rect().contains(m->position().toPoint())) m_fn();
        return false;
    }

private:
    std::function<void()> m_fn;
};

// Rights are tested again here whatever the menus show: the toolbar buttons stay enabled.
bool permitted(bool allowed) {
    if (!allowed) Dlg::MsgBox(QStringLiteral("No Permission Granted !"), Dlg::vbInformation);
    return allowed;
}

// The selected node is a category of the tree, and the one the commands act on: not the root,
// a document or a search node, whatever the toolbar's enabled state says.
bool categorySelected(const FrmMainData& f) {
    const QvNode node = f.TreeView->SelectedItem();
    if (!node) return false;
    const QString key = node.Key();
    return key == ModHeader::CurNodeKey && key != ModTV::RootKey && !key.startsWith(ModTV::SearchKey) &&
           node.Image() == ModTV::ImgCategory;
}

struct LogView {
    LogRows::Log log;
    Report::DataReport& (*report)();
    QStringList boxes;   // the detail text boxes, in the order of the reader's columns
    QString emptyMessage;
    QString tag;
};

// Binds the log's report to a reader of the log as it stands now and shows it. The reader
// holds no statement open: the report reads each page's rows when it needs them, the first
// before the log is counted.
void showLog(const LogView& v) {
    if (!permitted(Rights::IsAdmin())) return;
    auto reader = std::make_shared<LogRows>(v.log, v.tag);
    if (!reader->open()) return;
    if (reader->empty()) {
        Dlg::MsgBox(v.emptyMessage, Dlg::vbInformation);
        return;
    }
    Report::DataReport& report = v.report();
    if (Report::Section* detail = report.Sections(QStringLiteral("Section1"))) {
        for (int i = 0; i < v.boxes.size() && i < reader->columns().size(); ++i)
            if (Report::Control* box = detail->Controls(v.boxes[i])) box->DataField = reader->columns()[i];
    }
    report.DataSource.clear();
    report.Reader = reader;
    Report::Show(report);
    report.Reader.reset();
}

void deleteLog(const QString& question, bool (*empty)()) {
    if (!permitted(Rights::IsAdmin())) return;
    if (Dlg::MsgBox(question, Dlg::vbYesNo | Dlg::vbCritical | Dlg::vbDefaultButton2) != Dlg::vbYes) return;
    if (empty())
        Dlg::MsgBox(QStringLiteral("Procedure Complete !!"), Dlg::vbInformation);
    else
        Dlg::MsgBox(QStringLiteral("Log Records Not Deleted ! Please try again."), Dlg::vbCritical);
}

}  // namespace

// Runs at the end of the window's construction: connects these handlers.
void FrmMainData::SetupMenus() {
    connect(Tool, &QvToolbar::ButtonClick, this, &FrmMainData::Tool_ButtonClick);
    const std::pair<QAction*, void (FrmMainData::*)()> items[] = {
        {MnuUser, &FrmMainData::MnuUser_Click},         {MnuSource, &FrmMainData::MnuSource_Click},
        {MnuSummary, &FrmMainData::MnuSummary_Click},   {MnuSrcDoc, &FrmMainData::MnuSrcDoc_Click},
        {MnuSrcMedia, &FrmMainData::MnuSrcMedia_Click}, {MnuView, &FrmMainData::MnuView_Click},
        {MnuErrView, &FrmMainData::MnuErrView_Click},   {MnuDelLog, &FrmMainData::MnuDelLog_Click},
        {MnuDelErr, &FrmMainData::MnuDelErr_Click},     {MnuQV, &FrmMainData::MnuQV_Click},
    };
    for (const auto& [item, handler] : items) connect(item, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });
    new ClickHook(TxtUserCatalog, [this] { TxtUserCatalog_Click(); });
}

void FrmMainData::Tool_ButtonClick(int Index) {
    ModHeader::ToolBtnIdx = Index;
    QvToolButton& button = Tool->Buttons(Index);
    button.setValue(1);
    switch (Index) {
    case 1:
        if (categorySelected(*this)) MnuAddFail_Click();
        break;
    case 4: MnuUser_Click(); break;
    case 5: MnuSource_Click(); break;
    case 6: MnuSrcDoc_Click(); break;
    case 7: MnuSrcMedia_Click(); break;
    case 9: MnuSummary_Click(); break;
    case 11: SetThumLayout(!ModHeader::ThumNormalLayout); break;
    default: break;   // "Folder Mgmt." acts through its menu; separators do nothing
    }
    button.setValue(0);
}

void FrmMainData::MnuUser_Click() {
    if (permitted(Rights::IsAdmin())) Modal::Show<FrmLoginSetup>();
}

void FrmMainData::MnuSource_Click() {
    if (permitted(Rights::IsModerator())) Modal::Show<FrmSource>();
}

void FrmMainData::MnuSummary_Click() {
    if (permitted(Rights::IsModerator())) ModReport::ReportDocSummary();
}

void FrmMainData::MnuSrcDoc_Click() { Modal::Show<FrmSearch>(); }
void FrmMainData::MnuSrcMedia_Click() { Modal::Show<FrmSearchMedia>(); }

void FrmMainData::MnuView_Click() {
    showLog({LogRows::AccessLog,
             &ModReport::Log_Report,
             {"txtUserId", "txtName", "txtUserType", "txtLogInDate", "txtLogInTime", "txtLogOutDate", "txtLogOutTime", "txtWks"},
             QStringLiteral("Systems Log Empty !"),
             QStringLiteral("MnuView: FrmMainData")});
}

void FrmMainData::MnuErrView_Click() {
    showLog({LogRows::ErrorLog,
             &ModReport::Log_Err_Rep,
             {"txtDate", "txtTime", "txtErrNo", "txtErrDesc", "txtSubName", "txtTerminal"},
             QStringLiteral("Error Log Empty !"),
             QStringLiteral("MnuErrView: FrmMainData")});
}

void FrmMainData::MnuDelLog_Click() {
    deleteLog(QStringLiteral("Access Log Records Will be Deleted. Proceed.. ?"), &ModLog::DeleteLog);
}

void FrmMainData::MnuDelErr_Click() {
    deleteLog(QStringLiteral("Error Log Records Will be Deleted. Proceed.. ?"), &ModLog::DeleteLogErr);
}

void FrmMainData::MnuQV_Click() { Modal::Show<frmSplash>(); }

void FrmMainData::TxtUserCatalog_Click() {
    Dlg::MsgBox(QStringLiteral("This Field Cannot be Edited !"), Dlg::vbOKOnly);
}
