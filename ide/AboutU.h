// TfrmAbout: the translucent about window, with the maker's two links (opened by the desktop,
// or copied to the clipboard from their menus) and a close label. Dragged by any point. UI
// thread only.
#pragma once

#include <functional>
#include <string>

#include "ide/FantasyFormU.h"

class QAction;
class QMenu;

namespace kv::ide {

inline constexpr const char* kMakerWebsite = "http://www.kinovar.example";
inline constexpr const char* kMakerEmail = "support@kinovar.example";
inline constexpr const char* kArClose = "إغلاق";
inline constexpr const char* kArCopyToClipboard = "نسخ للحافظة";

// Opens an address (a web address or "mailto:...") with the desktop's default program.
using TOpenLink = std::function<void(const std::string& url)>;
// The desktop's way.
void OpenLinkWithDesktop(const std::string& url);

class TfrmAbout : public TLayeredForm {
 public:
  // ProgramDir: the folder whose "Forms/about.png" is the background picture.
  TfrmAbout(const std::string& programDir, TOpenLink openLink = OpenLinkWithDesktop,
            QWidget* parent = nullptr);

  TImage* imgBack() const { return imgBack_; }
  TLabel* lblWebsite() const { return lblWebsite_; }
  TLabel* lblEmail() const { return lblEmail_; }
  TLabel* lblClose() const { return lblClose_; }
  QAction* actnClose() const { return actnClose_; }
  QMenu* PopupMenuOf(TLabel* label) const;

  void FormCreate();
  void lblWebsiteClick();
  void lblEmailClick();
  // "نسخ للحافظة" of the label's menu: the address alone on the clipboard.
  void CopyAddress(TLabel* label);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TLabel* MakeLink(const char* name, const QRect& bounds, const char* hint, const char* menuName);

  TOpenLink openLink_;
  TImage* imgBack_;
  TLabel* lblWebsite_;
  TLabel* lblEmail_;
  TLabel* lblClose_;
  QAction* actnClose_;
};

}  // namespace kv::ide
