// The PDFium functions the library uses, declared here with PDFium's names
// and C signatures (no PDFium header is part of the build), and the table of
// pointers that a binding resolves from a loaded library.
//
// Plain declarations; any thread.
#pragma once

#include <cstdint>

namespace quillon::references::pdfium {

using FPDF_DOCUMENT = void*;
using FPDF_PAGE = void*;
using FPDF_TEXTPAGE = void*;
using FPDF_BITMAP = void*;
using FPDF_FORMHANDLE = void*;
using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;

// FPDF_GetLastError codes.
inline constexpr unsigned long kErrSuccess = 0;
inline constexpr unsigned long kErrUnknown = 1;
inline constexpr unsigned long kErrFile = 2;
inline constexpr unsigned long kErrFormat = 3;
inline constexpr unsigned long kErrPassword = 4;
inline constexpr unsigned long kErrSecurity = 5;
inline constexpr unsigned long kErrPage = 6;

// Render flags.
inline constexpr int kRenderAnnotations = 0x01;     // FPDF_ANNOT
inline constexpr int kRenderReverseBytes = 0x10;    // FPDF_REVERSE_BYTE_ORDER: R, G, B, A in memory

// The form-fill environment's description. Version 1 with every callback
// absent: the library draws form fields without calling back.
struct FormFillInfo {
  int version = 1;
  void* callbacks[64] = {};
};

// One entry per function; the binding fails when any is missing.
struct Api {
  void (*FPDF_InitLibrary)();
  void (*FPDF_DestroyLibrary)();
  unsigned long (*FPDF_GetLastError)();
  FPDF_DOCUMENT (*FPDF_LoadDocument)(const char* file_path, const char* password);
  void (*FPDF_CloseDocument)(FPDF_DOCUMENT document);
  int (*FPDF_GetPageCount)(FPDF_DOCUMENT document);
  FPDF_PAGE (*FPDF_LoadPage)(FPDF_DOCUMENT document, int page_index);
  void (*FPDF_ClosePage)(FPDF_PAGE page);
  float (*FPDF_GetPageWidthF)(FPDF_PAGE page);
  float (*FPDF_GetPageHeightF)(FPDF_PAGE page);
  FPDF_TEXTPAGE (*FPDFText_LoadPage)(FPDF_PAGE page);
  void (*FPDFText_ClosePage)(FPDF_TEXTPAGE text_page);
  int (*FPDFText_GetBoundedText)(FPDF_TEXTPAGE text_page, double left, double top, double right, double bottom,
                                 unsigned short* buffer, int buflen);
  unsigned long (*FPDF_GetMetaText)(FPDF_DOCUMENT document, const char* tag, void* buffer, unsigned long buflen);
  FPDF_BITMAP (*FPDFBitmap_Create)(int width, int height, int alpha);
  FPDF_BOOL (*FPDFBitmap_FillRect)(FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD color);
  void* (*FPDFBitmap_GetBuffer)(FPDF_BITMAP bitmap);
  int (*FPDFBitmap_GetStride)(FPDF_BITMAP bitmap);
  void (*FPDFBitmap_Destroy)(FPDF_BITMAP bitmap);
  void (*FPDF_RenderPageBitmap)(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y,
                                int rotate, int flags);
  FPDF_FORMHANDLE (*FPDFDOC_InitFormFillEnvironment)(FPDF_DOCUMENT document, FormFillInfo* info);
  void (*FPDF_FFLDraw)(FPDF_FORMHANDLE handle, FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                       int size_y, int rotate, int flags);
  void (*FPDFDOC_ExitFormFillEnvironment)(FPDF_FORMHANDLE handle);
};

}  // namespace quillon::references::pdfium
