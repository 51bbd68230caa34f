#pragma once
// TfrmAssociation: a picker of check boxes, two a row, one per choice of a dataset (the visitor's
// interests in the visitor editor). The ticked ids come back as one text, "3,12".
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

class MemTable;
class QCheckBox;
class QLabel;
class QScrollArea;
class TTQButton;
class TTQToolbar;

class TfrmAssociation : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmAssociation(QWidget* parent = nullptr);

    // One box per row of an open dataset with rows, ticked when its id is in selected; a closed or
    // empty dataset leaves the boxes as they are.
    void Bind(MemTable* dataset, const QString& idField, const QString& textField, const QList<int>& selected);
    void SelectAll(bool value);
    QString SelectedValueListAsString() const;
    // Removes every box (the visitor editor starts each visitor with none).
    void Clear();
    void SetTitle(const QString& title);

    void btnSelectAllClick();

    // The boxes in container order.
    QList<QCheckBox*> CheckBoxes() const;
    // Height of one box; the container's height follows it.
    static constexpr int kCheckBoxHeight = 24;

    int ColumnCount = 2;
    QMargins CheckboxMargin{3, 3, 3, 3};

    TTQToolbar* Toolbar;
    TTQButton* btnSelectAll;
    QLabel* lblTitle;
    QScrollArea* ScrollBox;
    QWidget* CheckboxContainer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int BoxWidth() const;
    // Places the boxes left to right, a new line when the next does not fit.
    void FlowBoxes();
};
