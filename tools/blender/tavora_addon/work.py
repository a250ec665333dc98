# Long work (lip sync, speech, playing a rig) on a thread of its own while
# Blender's status bar shows its stage and how much of it is done (the
# pipelines' progress callback); Esc stops it. The result is applied on the
# main thread, and a failure becomes a report, never a traceback. In the
# background (blender -b) the work runs in place.
import threading

import bpy


def load_tavora():
    """The tavora package, or a RuntimeError saying how to install it."""
    try:
        import tavora
    except ImportError as e:
        raise RuntimeError(f'the tavora Python package is not installed ({e}): install it with '
                           f'"cmake --install" or "pip install .", or set its folder in the add-on\'s preferences')
    return tavora


class Failure(Exception):
    """A fault to report to the user: its message is the report."""


def message_of(error):
    return str(error) or type(error).__name__


def show_progress(context, label, fraction, stage):
    """The work's stage and percentage in the status bar and the window
    manager's progress."""
    percent = int(round(100 * fraction))
    context.window_manager.progress_update(percent)
    if context.workspace is not None:
        context.workspace.status_text_set(f'Tavora: {label}: {stage} {percent}%')


def clear_progress(context):
    context.window_manager.progress_end()
    if context.workspace is not None:
        context.workspace.status_text_set(None)


class ThreadedOperator:
    """An operator whose work() runs off the main thread and whose
    finish(context, result) runs on it. label names the work in the
    status bar. work() passes self.progress to the pipelines it calls."""
    label = 'working'
    _timer = None

    def execute(self, context):
        # In place: each report is shown as it comes.
        self._progress, self._stopping = None, False
        self._show = lambda fraction, stage: show_progress(context, self.label, fraction, stage)
        context.window_manager.progress_begin(0, 100)
        try:
            self.prepare(context)
            return self.finish(context, self.work())
        except Exception as e:  # every fault is the user's report
            self.report({'ERROR'}, message_of(e))
            return {'CANCELLED'}
        finally:
            clear_progress(context)

    def progress(self, fraction, stage):
        """The pipelines' progress callback; on the work's thread it only
        records, for the timer to show. Raising stops the work."""
        if self._stopping:
            raise Failure(f'{self.label} stopped')
        self._progress = (fraction, stage)
        if self._show is not None:
            self._show(fraction, stage)

    def invoke(self, context, _event):
        if bpy.app.background:
            return self.execute(context)
        try:
            self.prepare(context)
        except Exception as e:
            self.report({'ERROR'}, message_of(e))
            return {'CANCELLED'}
        self._result, self._error, self._progress, self._stopping, self._show = None, None, None, False, None
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        wm = context.window_manager
        self._timer = wm.event_timer_add(0.2, window=context.window)
        wm.modal_handler_add(self)
        wm.progress_begin(0, 100)
        return {'RUNNING_MODAL'}

    def _run(self):
        try:
            self._result = self.work()
        except Exception as e:
            self._error = e

    def modal(self, context, event):
        if event.type == 'ESC':
            self._stopping = True
            return {'RUNNING_MODAL'}
        if event.type != 'TIMER':
            return {'PASS_THROUGH'}
        if self._thread.is_alive():
            if self._progress is not None:
                show_progress(context, self.label, *self._progress)
            return {'RUNNING_MODAL'}
        context.window_manager.event_timer_remove(self._timer)
        clear_progress(context)
        if self._error is not None:
            self.report({'ERROR'}, message_of(self._error))
            return {'CANCELLED'}
        try:
            return self.finish(context, self._result)
        except Exception as e:
            self.report({'ERROR'}, message_of(e))
            return {'CANCELLED'}
