# Long work (lip sync, speech, playing a rig) on a thread of its own while
# Blender's status bar shows its progress; the result is applied on the main
# thread, and a failure becomes a report, never a traceback. In the
# background (blender -b) the work runs in place.
import threading
import time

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


class ThreadedOperator:
    """An operator whose work() runs off the main thread and whose
    finish(context, result) runs on it. label names the work in the
    status bar."""
    label = 'working'
    _timer = None

    def execute(self, context):
        try:
            self.prepare(context)
            return self.finish(context, self.work())
        except Exception as e:  # every fault is the user's report
            self.report({'ERROR'}, message_of(e))
            return {'CANCELLED'}

    def invoke(self, context, _event):
        if bpy.app.background:
            return self.execute(context)
        try:
            self.prepare(context)
        except Exception as e:
            self.report({'ERROR'}, message_of(e))
            return {'CANCELLED'}
        self._result, self._error, self._start = None, None, time.monotonic()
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
        if event.type != 'TIMER':
            return {'PASS_THROUGH'}
        elapsed = time.monotonic() - self._start
        if self._thread.is_alive():
            context.workspace.status_text_set(f'Tavora: {self.label} ({elapsed:.0f} s)')
            context.window_manager.progress_update(int(elapsed) % 100)
            return {'RUNNING_MODAL'}
        wm = context.window_manager
        wm.event_timer_remove(self._timer)
        wm.progress_end()
        context.workspace.status_text_set(None)
        if self._error is not None:
            self.report({'ERROR'}, message_of(self._error))
            return {'CANCELLED'}
        try:
            return self.finish(context, self._result)
        except Exception as e:
            self.report({'ERROR'}, message_of(e))
            return {'CANCELLED'}
