// The presentation seam on X11: the copy, the swatches and the readouts in child windows
// of the toolkit's window, on an XCB connection of the presenter's own, fed directly.
// While the desktop's captures are shared, the pixels (the copy, the swatches, the
// readouts' faces) go on the desktop's connection instead, so that a tick's puts leave in
// one write and wake the server once.
//
//  - The copy goes by MIT-SHM put, only the rows that changed. A copy that is one of the
//    captures the desktop shares (see shared_capture.h) is put from where it is, by a
//    request on the desktop's connection, which the server serves in order with the
//    desktop's next screen copies. Any other copy is first copied into a segment of
//    the presenter's (a memfd where the server takes descriptors, else SysV); nothing
//    waits for a put to complete: should the next tick write the segment before the
//    server has read it, that put shows some of the newer rows, which the next put shows
//    again; what stays on the screen is always the last copy.
//  - The swatches' block goes the same way, from a segment of the presenter's on the
//    connection the pixels go on (one plain put where no segment can be had); each readout
//    is two copies from a pixmap of its faces, uploaded once.
//  - The children select only exposure: the pointer's events go on to the toolkit's window
//    as if they were not there, and the cursor is that window's.
//  - It shows nothing but 32-bit pixels of depth 24 or 32 with the capture's masks
//    (ff0000, ff00, ff) in the server's LSB-first order; elsewhere Open() or Place()
//    refuses, and the toolkit paints.
//  - A lost connection leaves it doing nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/presenter.h"

namespace kemro {

struct SharedCapture;

class X11Presenter final : public Presenter {
public:
    // Null where the display cannot be opened or offers no MIT-SHM. `shared` are the
    // desktop's shared captures, those it has by the time the presenter is placed.
    static std::unique_ptr<X11Presenter> Open(
        const std::string& display, std::vector<std::weak_ptr<SharedCapture>> shared = {});

    ~X11Presenter() override;
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    bool Place(const PresenterLayout& layout) override;
    void SetCopyBackground(std::uint32_t word) override;
    void SetReadoutFaces(int channel, const ReadoutFaces& faces) override;
    void ShowCopy(PixelsView copy, int first, int last) override;
    void ShowSwatches(PixelsView block) override;
    void ShowReadout(int channel, int left, int right) override;
    void Flush() override;
    int EventDescriptor() const override;
    void HandleEvents() override;

private:
    struct Impl;
    explicit X11Presenter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kemro
