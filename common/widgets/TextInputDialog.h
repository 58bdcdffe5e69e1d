#pragma once

// The modal one-line input dialog both programs use for short texts.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TextInputDialog : public QDialog {
    Q_OBJECT
public:
    explicit TextInputDialog(QWidget* parent = nullptr);

    // Caption, prompt, preset text and the most characters the edit accepts (0 or less: no limit).
    void setup(const QString& title, const QString& prompt, const QString& preset, int maxLength);
    // The edit's text after OK, empty after Cancel or before the dialog was closed.
    QString resultText() const;

    // The controls tests drive; their object names are "Label1", "EditInput", "BTOK" and "BTCancel".
    QLabel* promptLabel = nullptr;
    QLineEdit* inputEdit = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void centreOnScreen();
};

// Shows the dialog modally; returns the edit's text after OK and an empty text after Cancel.
QString askForText(const QString& title, const QString& prompt, const QString& preset, int maxLength);
