#include "ui/CTopLeftFrameForm.h"

#include "core/CFunctionHandler.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "ui/CNTreeView.h"
#include "ui/CToolbarIcons.h"

#include <QFormLayout>
#include <QLabel>

CTopLeftFrameForm::CTopLeftFrameForm(QWidget* parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("CTopLeftFrameForm"));
    setTabPosition(QTabWidget::South);
    setDocumentMode(true);
    m_tree = new CNTreeView(this);
    addTab(m_tree, CToolbarIcons::Icon(CToolbarIcons::TreeServer), QStringLiteral("Server"));
    addTab(BuildStatusForm(), CToolbarIcons::Icon(CToolbarIcons::TreeNewsgroup), QStringLiteral("Status"));
    setCurrentIndex(0);
}

QWidget* CTopLeftFrameForm::BuildStatusForm()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("statusForm"));
    auto* form = new QFormLayout(page);
    auto value = [page](const char* name)
    {
        auto* label = new QLabel(QStringLiteral("-"), page);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_host = value("statusHost");
    m_newsgroup = value("statusNewsGroup");
    m_total = value("statusTotal");
    m_read = value("statusRead");
    m_unread = value("statusUnread");
    m_queue = value("statusQueue");
    form->addRow(QStringLiteral("Host"), m_host);
    form->addRow(QStringLiteral("News Group"), m_newsgroup);
    form->addRow(QStringLiteral("Total Messages"), m_total);
    form->addRow(QStringLiteral("Messages Read"), m_read);
    form->addRow(QStringLiteral("Messages Unread"), m_unread);
    form->addRow(QStringLiteral("Msgs in Post Queue"), m_queue);
    return page;
}

void CTopLeftFrameForm::ShowStatus(const QString& host, const QString& newsgroup, int syncMode)
{
    m_host->setText(host);
    m_newsgroup->setText(newsgroup);
    int total = 0;
    int read = 0;
    CFunctionHandler("CTopLeftFrameForm::ShowStatus")
        .Run(
            [&]
            {
                CAfxDataAccessNNTP store(host.toStdString(), newsgroup.toStdString(), syncMode);
                const std::string file =
                    JoinPath(store.NewsgroupFolder(), syncMode ? "news.online.mdb" : "news.offline.mdb");
                if (FileExists(file))
                    store.CountArticles(total, read);
            });
    m_total->setText(QString::number(total));
    m_read->setText(QString::number(read));
    m_unread->setText(QString::number(total - read));
    m_queue->setText(QStringLiteral("0"));
}
