// TfrmHelp: the language reference window.
#include "ide/HelpU.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kv::ide {

// Plain concatenation: a trailing "/" on ProgramDir gives a doubled slash, which the file system
// reads as one.
std::string HelpFileName(const std::string& programDir) { return programDir + "/Forms/help.html"; }

TfrmHelp::TfrmHelp(const std::string& programDir, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), programDir_(programDir) {
  setObjectName("frmHelp");
  setWindowTitle(QString::fromUtf8(kArHelpCaption));
  setLayoutDirection(Qt::RightToLeft);
  resize(kHelpWidth, kHelpHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  richEdit1_ = new QTextBrowser(this);
  richEdit1_->setObjectName("RichEdit1");
  richEdit1_->setReadOnly(true);
  // Clicking a link in the help text does not navigate away from it.
  richEdit1_->setOpenLinks(false);
  richEdit1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  richEdit1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(richEdit1_);
  // Runs last because it writes into richEdit1_, which must exist by then.
  FormCreate();
}

void TfrmHelp::FormCreate() {
  QFile file(QString::fromStdString(HelpFileName(programDir_)));
  if (!file.open(QIODevice::ReadOnly)) return;  // the window stays empty
  // The whole file is read at once as UTF-8 HTML.
  richEdit1_->setHtml(QString::fromUtf8(file.readAll()));
}

}  // namespace kv::ide
