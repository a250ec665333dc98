#!/usr/bin/python3
"""The Dask side of `tavora batch --scheduler`: each job becomes a task that
runs the tool's single command on a worker, and each result goes back to
the tool as one JSON line on standard output, in the order the jobs end.

tavora batch runs this with its own arguments:
  tavora_dask.py --scheduler tcp://HOST:8786 --tasks TASKS.json --retries N
where TASKS.json is {"root": FOLDER, "send_files": false, "tasks": [{"line": L,
"argv": [PROGRAM, ARG, ...]}]}. The paths in argv are absolute: the workers
see the same files (shared storage). With "send_files" the paths are
relative to FOLDER (the manifest's), each task also names its "inputs" and
its "out" folder, the inputs go to the worker with the task, the command
runs there in a temporary folder holding them, and the files it wrote come
back (base64 in the "files" of its result line) for tavora batch to write. A worker that dies takes its task with it and the scheduler gives
the task to another worker; a task whose function raised is tried again
up to N times. The single command writes every file whole or not at all,
so a task that was cut short leaves nothing half-written, and tavora batch
counts each job's first result only.
"""

import argparse
import base64
import asyncio
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

MAX_OUTPUT = 64 * 1024


def run_job(argv, cwd=None):
    """Runs one single command on the worker; its exit, signal and output."""
    from distributed import get_worker

    # The command dies with the worker (setpriv sets the parent-death
    # signal before it starts the command), so a job cut short by a dying
    # worker does not go on beside its retry.
    setpriv = shutil.which("setpriv")
    command = ([setpriv, "--pdeathsig", "KILL", "--"] if setpriv else []) + list(argv)
    start = time.monotonic()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          cwd=cwd, check=False)
    code = done.returncode
    return {
        "exit": code if code >= 0 else -1,
        "signal": -code if code < 0 else 0,
        "output": done.stdout[-MAX_OUTPUT:].decode("utf-8", "replace"),
        "seconds": time.monotonic() - start,
        "worker": get_worker().address,
    }


def run_job_sent(argv, inputs, out):
    """Runs one single command in a temporary folder of the worker's own that
    holds copies of its inputs ({relative name: bytes}); the files it wrote
    into out come back as {name relative to out: bytes}."""
    with tempfile.TemporaryDirectory(prefix="tavora-job-") as root:
        for name, data in inputs.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        folder = os.path.join(root, out)
        os.makedirs(folder, exist_ok=True)
        result = run_job(argv, cwd=root)
        if result["exit"] == 0:
            result["files"] = {}
            for parent, _, names in os.walk(folder):
                for name in names:
                    path = os.path.join(parent, name)
                    relative = os.path.relpath(path, folder)
                    if ".partial" not in relative and os.path.isfile(path) and not os.path.islink(path):
                        with open(path, "rb") as f:
                            result["files"][relative] = f.read()
        return result


def submit(client, task, root, send, retries, key):
    """The task's future: the command alone, or with its inputs sent."""
    if not send:
        return client.submit(run_job, task["argv"], key=key, pure=False, retries=retries)
    inputs = {}
    for name in task["inputs"]:
        with open(os.path.join(root, name), "rb") as f:
            inputs[name] = f.read()
    return client.submit(run_job_sent, task["argv"], inputs, task["out"], key=key, pure=False, retries=retries)


def failure(error):
    """The result of a task that did not run to an exit."""
    if isinstance(error, (asyncio.CancelledError, concurrent.futures.CancelledError)):
        what = "cancelled: the connection to the scheduler was lost"
    else:
        what = f"{type(error).__name__}: {error}"
    return {"exit": 1, "signal": 0, "output": f"tavora: on the cluster: {what}", "seconds": 0.0, "worker": ""}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scheduler", required=True)
    parser.add_argument("--tasks", required=True)
    parser.add_argument("--retries", type=int, default=3)
    args = parser.parse_args()
    with open(args.tasks, encoding="utf-8") as f:
        manifest = json.load(f)
    tasks, root, send = manifest["tasks"], manifest["root"], manifest.get("send_files", False)

    from distributed import Client, as_completed

    try:
        client = Client(args.scheduler, timeout="20s")
    except (OSError, TimeoutError) as e:
        print(f"cannot reach the Dask scheduler at {args.scheduler}: {e}", file=sys.stderr)
        return 1
    batch = uuid.uuid4().hex[:12]
    futures = {}
    for task in tasks:
        try:
            future = submit(client, task, root, send, args.retries, f"tavora-{batch}-line-{task['line']}")
        except OSError as e:  # an input that cannot be read to send
            print(json.dumps({**failure(e), "line": task["line"]}), flush=True)
            continue
        futures[future] = task["line"]
    for future in as_completed(futures):
        try:
            result = future.result()
        # The task's own error after its retries, a worker lost too often, or
        # the scheduler lost (which cancels every task).
        except (Exception, asyncio.CancelledError) as e:
            result = failure(e)
        result["line"] = futures[future]
        if "files" in result:
            result["files"] = {name: base64.b64encode(data).decode("ascii") for name, data in result["files"].items()}
        print(json.dumps(result), flush=True)
        future.release()
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
