#pragma once
#include <QWidget>

#include <map>
#include <string>

class CNTreeView;
class CReadingPaneLink;
class CTopLeftFrameForm;
class QSplitter;

// The Read tab: the server tree, the header list and the article view in one of
// the two "OutlookStyle" layouts, each pane sized from the WorkSpace settings.
class CFrameView : public QWidget
{
    Q_OBJECT
public:
    // style 0: "Default Style", 1: "Outlook Style". Any other value builds nothing
    // and IsValid() is false.
    CFrameView(int style, QWidget* parent);

    bool IsValid() const { return m_valid; }
    int Style() const { return m_style; }
    CTopLeftFrameForm* TopLeft() const { return m_topLeft; }
    CNTreeView* Tree() const;
    QWidget* HeaderList() const { return m_headerList; }
    QWidget* ArticleView() const { return m_articleView; }
    // The header list and article view joined to the window messages (null when not valid).
    CReadingPaneLink* Link() const { return m_link; }
    // The panes by class name: CTopLeftFrameForm, CHeaderViewUG, CViewArticle,
    // CTopPane (style 0), CRightPane (style 1).
    const std::map<std::string, QWidget*>& Panes() const { return m_panes; }
    // Rows the header list shows (0 while it is the placeholder).
    int HeaderRowCount() const;

    void SavePaneSizes() const;
    void RestorePaneSizes();

    // Where the header list and the article view are made.
    static QWidget* CreateHeaderList(QWidget* parent);
    static QWidget* CreateArticleView(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildDefaultStyle();
    void BuildOutlookStyle();

    int m_style;
    bool m_valid = false;
    bool m_restored = false;
    CTopLeftFrameForm* m_topLeft = nullptr;
    QWidget* m_headerList = nullptr;
    QWidget* m_articleView = nullptr;
    CReadingPaneLink* m_link = nullptr;
    QSplitter* m_outer = nullptr;
    QSplitter* m_inner = nullptr;
    std::map<std::string, QWidget*> m_panes;
};
