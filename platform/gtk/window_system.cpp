// The window system on GTK 3.
//
// The viewer window is a GtkWindow, which paints the theme's window
// background, with one child, a drawing area, as its client area: once the
// image view is placed, it paints the picture at its fixed place and size over
// that background. The picture is kept as a premultiplied cairo surface and
// composited by cairo's OVER, which is the blend by straight alpha.
#include "platform/window_system.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/image_facility.h"
#include "platform/window_picture.h"

namespace platform {
namespace {

constexpr std::string_view kNoDisplayText = "Can't open display.";

// One whole line "title: text" on standard error, where messages go when
// there is no display to show them on.
void WriteErrorLine(std::string_view title, std::string_view text) {
  std::string line;
  line.append(title).append(": ").append(text).append("\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A top-level window with a reference of our own, so that the pointer stays
// valid when the window system destroys the window first (its X window
// destroyed by another program); destroyed, if it still exists, and released
// when the holder goes.
class OwnedToplevel {
 public:
  OwnedToplevel() : widget_(GTK_WIDGET(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL)))) {
    g_signal_connect(widget_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer destroyed) {
                       *static_cast<bool*>(destroyed) = true;
                     }),
                     &destroyed_);
  }
  ~OwnedToplevel() {
    g_signal_handlers_disconnect_by_data(widget_, &destroyed_);
    if (!destroyed_) gtk_widget_destroy(widget_);
    g_object_unref(widget_);
    gdk_display_flush(gdk_display_get_default());  // gone from the screen at once
  }
  OwnedToplevel(const OwnedToplevel&) = delete;
  OwnedToplevel& operator=(const OwnedToplevel&) = delete;

  GtkWidget* widget() const { return widget_; }
  GtkWindow* window() const { return GTK_WINDOW(widget_); }

 private:
  GtkWidget* widget_;
  bool destroyed_ = false;
};

// --- Message box ---------------------------------------------------------
//
// Built from a plain window rather than GtkMessageDialog, which has shown no
// icon since GTK 3.12 and complains when it has no parent window.

void Dismiss(bool& dismissed) { dismissed = true; }

gboolean DismissOnDeleteEvent(GtkWidget*, GdkEvent*, gpointer dismissed) {
  Dismiss(*static_cast<bool*>(dismissed));
  return TRUE;  // the box is destroyed once the loop below ends
}

void DismissOnClickOrDestroy(GtkWidget*, gpointer dismissed) { Dismiss(*static_cast<bool*>(dismissed)); }

gboolean DismissOnEscape(GtkWidget*, GdkEventKey* event, gpointer dismissed) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  Dismiss(*static_cast<bool*>(dismissed));
  return TRUE;
}

void RunMessageBox(std::string_view title, std::string_view text) {
  const std::string titleText(title);
  const std::string messageText(text);

  OwnedToplevel box;
  gtk_window_set_title(box.window(), titleText.c_str());
  gtk_window_set_type_hint(box.window(), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_modal(box.window(), TRUE);
  gtk_window_set_resizable(box.window(), FALSE);
  gtk_window_set_position(box.window(), GTK_WIN_POS_CENTER);

  GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  GtkWidget* label = gtk_label_new(messageText.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  GtkWidget* message = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_box_pack_start(GTK_BOX(message), icon, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(message), label, TRUE, TRUE, 0);

  GtkWidget* ok = gtk_button_new_with_mnemonic("_OK");
  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
  gtk_container_add(GTK_CONTAINER(buttons), ok);

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
  gtk_container_set_border_width(GTK_CONTAINER(content), 18);
  gtk_box_pack_start(GTK_BOX(content), message, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(content), buttons, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(box.widget()), content);

  // Enter presses OK, as in every message box.
  gtk_widget_set_can_default(ok, TRUE);
  gtk_window_set_default(box.window(), ok);
  gtk_widget_grab_focus(ok);

  // OK, Escape, the close button, or the box destroyed from outside.
  bool dismissed = false;
  g_signal_connect(ok, "clicked", G_CALLBACK(DismissOnClickOrDestroy), &dismissed);
  g_signal_connect(box.widget(), "delete-event", G_CALLBACK(DismissOnDeleteEvent), &dismissed);
  g_signal_connect(box.widget(), "key-press-event", G_CALLBACK(DismissOnEscape), &dismissed);
  g_signal_connect(box.widget(), "destroy", G_CALLBACK(DismissOnClickOrDestroy), &dismissed);
  gtk_widget_show_all(box.widget());
  while (!dismissed) gtk_main_iteration();
  // `dismissed` goes before the box does.
  g_signal_handlers_disconnect_by_data(box.widget(), &dismissed);
}

// --- Viewer window -------------------------------------------------------

class GtkViewerWindow final : public ViewerWindow {
 public:
  GtkViewerWindow(int clientWidth, int clientHeight, std::string_view title);
  ~GtkViewerWindow() override;
  GtkViewerWindow(const GtkViewerWindow&) = delete;
  GtkViewerWindow& operator=(const GtkViewerWindow&) = delete;

  bool ShowImageView(int x, int y, int width, int height, Image* image) override;
  WindowEvent WaitForEvent() override;

 private:
  static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnCloseShortcut(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer self);
  static void OnDestroy(GtkWidget*, gpointer self);
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);

  OwnedToplevel window_;
  GtkWidget* client_ = nullptr;  // the client area, owned by the window
  SurfacePtr picture_;           // the image view's pixels, premultiplied
  GdkRectangle view_{};          // where the view sits in the client area
  bool closeRequested_ = false;
  bool gone_ = false;  // destroyed from outside; nothing can arrive any more
};

GtkViewerWindow::GtkViewerWindow(int clientWidth, int clientHeight, std::string_view title) {
  const std::string titleText(title);
  GtkWindow* window = window_.window();
  gtk_window_set_title(window, titleText.c_str());
  // Without client-side decorations the default size is the client area.
  gtk_window_set_default_size(window, clientWidth, clientHeight);

  // The drawing area asks for no size of its own, so the user can make the
  // window smaller than the picture, which is then cut off.
  client_ = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(window), client_);

  g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect(client_, "draw", G_CALLBACK(OnDraw), this);

  // Ctrl+W, the close shortcut of image viewers on Linux desktops.
  GtkAccelGroup* shortcuts = gtk_accel_group_new();
  gtk_accel_group_connect(shortcuts, GDK_KEY_w, GDK_CONTROL_MASK, GtkAccelFlags(0),
                          g_cclosure_new(G_CALLBACK(OnCloseShortcut), this, nullptr));
  gtk_window_add_accel_group(window, shortcuts);
  g_object_unref(shortcuts);

  // Motif hints, read by the window managers that honour them: every
  // function and decoration except maximising. They must be set between
  // realising and mapping.
  gtk_widget_realize(window_.widget());
  GdkWindow* native = gtk_widget_get_window(window_.widget());
  gdk_window_set_functions(native, GdkWMFunction(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
  gdk_window_set_decorations(native, GdkWMDecoration(GDK_DECOR_ALL | GDK_DECOR_MAXIMIZE));
  gtk_widget_show_all(window_.widget());
}

// The window itself goes with window_, the client area and the view with it.
GtkViewerWindow::~GtkViewerWindow() {
  g_signal_handlers_disconnect_by_data(window_.widget(), this);
  if (!gone_) g_signal_handlers_disconnect_by_data(client_, this);
}

bool GtkViewerWindow::ShowImageView(int x, int y, int width, int height, Image* image) {
  if (gone_ || image == nullptr || width < 1 || height < 1) return false;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ImageWidth(image), ImageHeight(image)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  cairo_surface_flush(surface.get());
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
  if (!CopyImagePremultiplied(image, cairo_image_surface_get_data(surface.get()), stride)) return false;
  cairo_surface_mark_dirty(surface.get());
  picture_ = std::move(surface);
  view_ = GdkRectangle{x, y, width, height};
  gtk_widget_queue_draw(client_);
  return true;
}

WindowEvent GtkViewerWindow::WaitForEvent() {
  if (!gone_ && !closeRequested_) gtk_main_iteration_do(TRUE);
  if (gone_) return WindowEvent::Close;
  if (closeRequested_) {
    closeRequested_ = false;
    return WindowEvent::Close;
  }
  return WindowEvent::Other;
}

gboolean GtkViewerWindow::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkViewerWindow*>(self)->closeRequested_ = true;
  return TRUE;  // a request only: the window stays until the program ends
}

gboolean GtkViewerWindow::OnCloseShortcut(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer self) {
  static_cast<GtkViewerWindow*>(self)->closeRequested_ = true;
  return TRUE;
}

void GtkViewerWindow::OnDestroy(GtkWidget*, gpointer self) { static_cast<GtkViewerWindow*>(self)->gone_ = true; }

// The window has painted its background under the client area already.
gboolean GtkViewerWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  const auto* view = static_cast<GtkViewerWindow*>(self);
  if (view->picture_ != nullptr) {
    const GdkRectangle& place = view->view_;
    cairo_rectangle(cr, place.x, place.y, place.width, place.height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, view->picture_.get(), place.x, place.y);
    cairo_paint(cr);  // OVER: colour + background * (1 - alpha)
  }
  return FALSE;
}

// --- Window system -------------------------------------------------------

class GtkWindowSystem final : public WindowSystem {
 public:
  explicit GtkWindowSystem(bool hasDisplay) : hasDisplay_(hasDisplay) {}

  void ShowErrorMessageBox(std::string_view title, std::string_view text) override {
    if (hasDisplay_) {
      RunMessageBox(title, text);
    } else {
      WriteErrorLine(title, text);
    }
  }

  std::unique_ptr<ViewerWindow> OpenViewerWindow(int clientWidth, int clientHeight, std::string_view title) override {
    if (!hasDisplay_) {
      WriteErrorLine(title, kNoDisplayText);
      return nullptr;
    }
    if (clientWidth < 1 || clientHeight < 1) return nullptr;
    return std::make_unique<GtkViewerWindow>(clientWidth, clientHeight, title);
  }

 private:
  bool hasDisplay_;
};

#ifdef GDK_WINDOWING_X11
// GDK ends the process with code 1 when the X server goes away; the program
// promises 0 on every path, and there is nothing left to clean up.
int OnDisplayLost(Display*) {
  const char* program = g_get_prgname();
  WriteErrorLine(program != nullptr ? program : "", "Lost the connection to the display.");
  ::_exit(0);
}
#endif

}  // namespace

std::unique_ptr<WindowSystem> StartWindowSystem(const std::string& programName) {
  g_set_prgname(programName.c_str());
  // The program's parameters stay the program's: GTK gets no command line
  // to take options from.
  const bool hasDisplay = gtk_init_check(nullptr, nullptr);
#ifdef GDK_WINDOWING_X11
  if (hasDisplay && GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(OnDisplayLost);
#endif
  return std::make_unique<GtkWindowSystem>(hasDisplay);
}

}  // namespace platform
