// Print margins: conversion between millimetres and each unit system, and copying.
#include "editor/CodeEditPrintMargins.h"

namespace kv::editor {

namespace {
// Millimetres per unit of each unit system.
double MMPerUnit(TUnitSystem units) {
  // usMM breaks out to the 1.0 below, so millimetres pass through unchanged.
  switch (units) {
    case usCM:
      return 10.0;
    case usInch:
      return 25.4;
    case muThousandthsOfInches:
      return 25.4 / 1000.0;
    case usMM:
      break;
  }
  return 1.0;
}
}  // namespace

// Values are stored in millimetres, so reading divides and writing multiplies. A stored 25 mm
// reads as 2.5 in usCM and about 0.984 in usInch.
double TCodeEditPrintMargins::FromMM(double mm) const { return mm / MMPerUnit(unitSystem_); }
double TCodeEditPrintMargins::ToMM(double value) const { return value * MMPerUnit(unitSystem_); }

// The stored millimetres are copied directly rather than through the setters, so nothing is
// converted and the unit system comes along with them.
void TCodeEditPrintMargins::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TCodeEditPrintMargins*>(source);
  if (src == nullptr) return TPersistent::Assign(source);
  unitSystem_ = src->unitSystem_;
  left_ = src->left_;
  right_ = src->right_;
  top_ = src->top_;
  bottom_ = src->bottom_;
  header_ = src->header_;
  footer_ = src->footer_;
  leftHFTextIndent_ = src->leftHFTextIndent_;
  rightHFTextIndent_ = src->rightHFTextIndent_;
  hfInternalMargin_ = src->hfInternalMargin_;
  gutter_ = src->gutter_;
  mirrorMargins_ = src->mirrorMargins_;
}

}  // namespace kv::editor
