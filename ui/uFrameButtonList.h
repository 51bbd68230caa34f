#pragma once
// TFrameButtonList: a titled column of selectable buttons, one per record of a data set; reports the
// key of the chosen record.
#include <QFrame>
#include <QPointer>
#include <functional>
#include <vector>

class MemTable;
class QButtonGroup;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class TFrameButtonList : public QFrame
{
    Q_OBJECT
public:
    explicit TFrameButtonList(QWidget* owner = nullptr);
    ~TFrameButtonList() override;

    std::function<void(int key)> OnButtonSelect;
    MemTable* DataSet = nullptr;
    QString KeyField;
    QString TextField;

    void Reset();
    void SetTitle(const QString& text);
    void DoSelectButton();
    void btnButtonClick(QToolButton* button);

    // The template's group name: buttons of one group release each other.
    void SetGroupName(const QString& name) { fGroupName = name; }
    QString GroupName() const { return fGroupName; }

    QToolButton* ButtonPressed() const { return fButtonPressed; }
    const std::vector<QToolButton*>& Buttons() const { return fBtnList; }

    QWidget* LayoutTitle;
    QLabel* lblTitle;
    QScrollArea* VertScrollBoxFrameButtonList;
    QToolButton* btnButton;   // the template

private:
    void ClearButtons();
    QPointer<QToolButton> fButtonPressed;
    std::vector<QToolButton*> fBtnList;
    QButtonGroup* fGroup = nullptr;
    QWidget* fButtonHost;
    QVBoxLayout* fButtonLayout;
    QString fGroupName = QStringLiteral("RankButton");
};
