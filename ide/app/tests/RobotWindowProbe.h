// The robot window as the program makes it (its meshes from the compiled-in resources), behind a
// robot that counts the operations passed to it, and readings of what view 1 shows. Kept apart
// from the code window's headers, whose editor declares names the scene declares as well.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace kv::lang {
class TRoboOps;
}  // namespace kv::lang

namespace kv::ide {}

namespace kv::ide::test {

struct TPoint3 {
  float x = 0, y = 0, z = 0;
};

class TRobotWindowProbe {
 public:
  TRobotWindowProbe();
  ~TRobotWindowProbe();

  // The robot the code window is given: passes every call to the window, counting the calls
  // that change something (each on the user-interface thread, or the test fails).
  lang::TRoboOps& Ops();
  int Calls() const;
  QWidget* Window() const;
  const std::vector<std::string>& Messages() const;
  int LoadedMeshes() const;
  int ViewCount() const;
  // View 1's window (null while it does not exist).
  QWidget* View1() const;
  bool Maximized() const;
  bool Frameless() const;

  TPoint3 Shoulder() const;
  TPoint3 Elbow() const;
  TPoint3 Wrist() const;
  TPoint3 Target() const;
  std::vector<TPoint3> TracerNodes() const;
  float WaistAngle() const;

  // A fresh frame of view 1; Pixel then uses that frame's matrices (top-left origin).
  QImage Frame() const;
  QPoint Pixel(const QImage& frame, const TPoint3& p) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace kv::ide::test
