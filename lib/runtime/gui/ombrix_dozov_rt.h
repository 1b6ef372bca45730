/* The GUI runtime's C interface: up to eight software-rendered windows
 * that programs draw into with text commands and read event lines from,
 * plus three host queries. Plain C types only; no call aborts. */
#ifndef OMBRIX_DOZOV_RT_H
#define OMBRIX_DOZOV_RT_H

#ifdef __cplusplus
extern "C" {
#endif

const char* ombrix_gui_platform(void);
const char* ombrix_gui_error(void);
int ombrix_gui_use(const char* name);
const char* ombrix_gui_backend(void);
const char* ombrix_gui_capabilities(void);
int ombrix_gui_open(const char* title, int width, int height);
int ombrix_gui_set_title(int id, const char* title);
int ombrix_gui_draw(int id, const char* commands);
const char* ombrix_gui_poll(int id, int timeoutMs);
int ombrix_gui_width(int id);
int ombrix_gui_height(int id);
int ombrix_gui_close(int id);
int ombrix_gui_message_box(const char* title, const char* text, int kind);
int ombrix_gui_open_url(const char* url);
int ombrix_gui_mock_push(int id, const char* line);
const char* ombrix_gui_frame_hash(int id);
int ombrix_gui_pixel(int id, int x, int y);
int ombrix_gui_save_ppm(int id, const char* path);
const char* ombrix_rt_target(void);
const char* ombrix_rt_host_os(void);
const char* ombrix_rt_host_arch(void);

#ifdef __cplusplus
}
#endif

#endif
