#pragma once
// The main window's command numbers, as the menu resource numbers them.
namespace zarn::cmd {

inline constexpr int file_new = 57600;
inline constexpr int file_open = 57601;
inline constexpr int file_close = 57602;
inline constexpr int scan_acquire = 40118;
inline constexpr int scan_select_source = 40119;
inline constexpr int file_save = 57603;
inline constexpr int file_save_as = 40005;
inline constexpr int file_properties = 40025;
inline constexpr int file_game_palette = 40128;
inline constexpr int file_game_folder = 40192;
inline constexpr int file_exit = 40007;

inline constexpr int edit_undo = 57643;
inline constexpr int edit_redo = 40160;
inline constexpr int edit_cut = 57635;
inline constexpr int edit_copy = 57634;
inline constexpr int edit_paste = 57637;
inline constexpr int edit_paste_new_frame = 40017;
inline constexpr int edit_paste_alpha = 40077;
inline constexpr int edit_copy_alpha = 40080;

inline constexpr int view_status_bar = 40044;
inline constexpr int view_tool_bar = 59392;
inline constexpr int view_alpha = 40042;
inline constexpr int view_transparency_grid = 40130;
inline constexpr int view_pixel_grid = 40131;
inline constexpr int view_onion_skin = 40150;
inline constexpr int view_frames_panel = 40151;
inline constexpr int view_browser_panel = 40152;
inline constexpr int view_palette_panel = 40190;
inline constexpr int view_zoom_in = 40031;
inline constexpr int view_zoom_out = 40032;
inline constexpr int view_zoom_100 = 40071;
inline constexpr int view_fit_in_window = 40132;
inline constexpr int view_actual_size = 40133;
inline constexpr int view_image_info = 40075;

inline constexpr int image_edit_palette = 40047;
inline constexpr int depth_paletted = 40052;
inline constexpr int depth_grayscale = 40051;
inline constexpr int depth_rgb = 40049;
inline constexpr int depth_rgba = 40050;
inline constexpr int image_import_alpha = 40078;
inline constexpr int image_export_alpha = 40079;
inline constexpr int filter_contrast = 40093;
inline constexpr int filter_alienify = 40107;
inline constexpr int filter_blur_average = 40094;
inline constexpr int filter_blur_gaussian = 40095;
inline constexpr int filter_edge_detect = 40096;
inline constexpr int filter_emboss = 40097;
inline constexpr int filter_negative = 40100;
inline constexpr int filter_noisify = 40101;
inline constexpr int filter_pixelize = 40102;
inline constexpr int filter_sharpen = 40105;
inline constexpr int image_gamma = 40108;
inline constexpr int image_resize = 40123;
inline constexpr int image_rotate = 40112;
inline constexpr int image_flip = 40098;
inline constexpr int image_mirror = 40099;

inline constexpr int group_rename = 40055;
inline constexpr int group_add = 40056;
inline constexpr int group_duplicate = 40121;
inline constexpr int group_delete = 40057;
inline constexpr int group_move_up = 40058;
inline constexpr int group_move_down = 40059;
inline constexpr int group_properties = 40061;

inline constexpr int frame_properties = 40038;
inline constexpr int propagate_to_group = 40086;
inline constexpr int propagate_to_animation = 40087;
inline constexpr int frame_delete = 40037;
inline constexpr int frame_import_append = 40036;
inline constexpr int frame_import_replace = 40074;
inline constexpr int frame_export = 40076;
inline constexpr int frame_duplicate = 40153;
inline constexpr int frame_insert_blank = 40154;
inline constexpr int frame_first = 40035;
inline constexpr int frame_previous = 40029;
inline constexpr int frame_play = 40028;
inline constexpr int frame_stop = 40062;
// Space: Play when stopped, Stop when playing (no menu item of its own).
inline constexpr int frame_play_stop = 40140;
inline constexpr int frame_next = 40033;
inline constexpr int frame_end = 40034;

// X: the painting foreground and background trade places (the palette
// panel's button; no menu item of its own).
inline constexpr int palette_swap_colours = 40191;
inline constexpr int tool_pencil = 40170;
inline constexpr int tool_eraser = 40171;
inline constexpr int tool_eyedropper = 40172;
inline constexpr int tool_fill = 40173;
inline constexpr int tool_line = 40174;
inline constexpr int tool_rectangle = 40175;
inline constexpr int tool_select = 40176;
inline constexpr int tool_larger_brush = 40177;
inline constexpr int tool_smaller_brush = 40178;
// Escape and Enter of the tools: the selection dropped or cancelled.
inline constexpr int tool_cancel = 40179;
inline constexpr int tool_commit = 40180;

inline constexpr int help_contents = 40072;
inline constexpr int help_about = 40073;

// Toolbar only: origin placing (a check button).
inline constexpr int origin_mode = 40027;

// Control numbers of the main window.
inline constexpr int frame_slider_control = 1000;
inline constexpr int group_selector_control = 1003;
inline constexpr int preview_control = 1019;
inline constexpr int playback_timer = 1000;

} // namespace zarn::cmd
