/*
 * A modal one-line text prompt. The constructor builds the prompt label, the edit and OK/Cancel
 * buttons in a fixed-size layout. setup() then fills in the caption, prompt, preset and length
 * limit. Each time the dialog is shown it is centred and the edit takes focus. resultText() reads
 * the edit only when the dialog ended accepted, and askForText() runs the whole sequence: setup,
 * exec, resultText.
 */
#include "common/widgets/TextInputDialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TextInputDialog::TextInputDialog(QWidget* parent) : QDialog(parent) {
    // Fixed border and a caption without system buttons: the dialog ends only through its buttons
    // (or Esc, which cancels).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    promptLabel = new QLabel(this);
    promptLabel->setObjectName(QStringLiteral("Label1"));
    promptLabel->setWordWrap(true);
    inputEdit = new QLineEdit(this);
    inputEdit->setObjectName(QStringLiteral("EditInput"));
    inputEdit->setMinimumWidth(260);
    okButton = new QPushButton(QString::fromUtf8("确定(&D)"), this);
    okButton->setObjectName(QStringLiteral("BTOK"));
    // As the default button, OK is pressed by Enter in the edit, so Enter accepts the dialog.
    okButton->setDefault(true);
    cancelButton = new QPushButton(QString::fromUtf8("取消(&C)"), this);
    cancelButton->setObjectName(QStringLiteral("BTCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(promptLabel);
    layout->addWidget(inputEdit);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized; a longer wrapped prompt makes
    // it taller.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TextInputDialog::setup(const QString& title, const QString& prompt, const QString& preset,
                            int maxLength) {
    setWindowTitle(title);
    promptLabel->setText(prompt);
    // The limit first, so a longer preset is cut to it like typed text.
    inputEdit->setMaxLength(maxLength > 0 ? maxLength : 32767);
    inputEdit->setText(preset);
    // With the preset selected, the first keystroke replaces it instead of appending to it.
    inputEdit->selectAll();
}

QString TextInputDialog::resultText() const {
    return result() == QDialog::Accepted ? inputEdit->text() : QString();
}

void TextInputDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centring follows the base show, when the frame geometry includes the window decoration.
    centreOnScreen();
    inputEdit->setFocus(Qt::OtherFocusReason);
}

void TextInputDialog::centreOnScreen() {
    // Falls back to the primary screen while the widget has no screen; with no screen at all, the
    // position is left as it is.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    // For a top-level window, move() places the frame's top-left corner, which is why the frame
    // rectangle is used.
    move(frame.topLeft());
}

QString askForText(const QString& title, const QString& prompt, const QString& preset, int maxLength) {
    TextInputDialog dialog;
    dialog.setup(title, prompt, preset, maxLength);
    dialog.exec();
    return dialog.resultText();
}
