#!/usr/bin/python3
"""The Dask side of `tavora batch --scheduler`: each job becomes a task that
runs the tool's single command on a worker, and each result goes back to
the tool as one JSON line on standard output, in the order the jobs end.

tavora batch runs this with its own arguments:
  tavora_dask.py --scheduler tcp://HOST:8786 --tasks TASKS.json --retries N
where TASKS.json is {"tasks": [{"line": L, "argv": [PROGRAM, ARG, ...]}]}.
The paths in argv are absolute: the workers see the same files (shared
storage). A worker that dies takes its task with it and the scheduler gives
the task to another worker; a task whose function raised is tried again
up to N times. The single command writes every file whole or not at all,
so a task that was cut short leaves nothing half-written, and tavora batch
counts each job's first result only.
"""

import argparse
import asyncio
import concurrent.futures
import json
import shutil
import subprocess
import sys
import time
import uuid

MAX_OUTPUT = 64 * 1024


def run_job(argv):
    """Runs one single command on the worker; its exit, signal and output."""
    from distributed import get_worker

    # The command dies with the worker (setpriv sets the parent-death
    # signal before it starts the command), so a job cut short by a dying
    # worker does not go on beside its retry.
    setpriv = shutil.which("setpriv")
    command = ([setpriv, "--pdeathsig", "KILL", "--"] if setpriv else []) + list(argv)
    start = time.monotonic()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          check=False)
    code = done.returncode
    return {
        "exit": code if code >= 0 else -1,
        "signal": -code if code < 0 else 0,
        "output": done.stdout[-MAX_OUTPUT:].decode("utf-8", "replace"),
        "seconds": time.monotonic() - start,
        "worker": get_worker().address,
    }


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
        tasks = json.load(f)["tasks"]

    from distributed import Client, as_completed

    try:
        client = Client(args.scheduler, timeout="20s")
    except (OSError, TimeoutError) as e:
        print(f"cannot reach the Dask scheduler at {args.scheduler}: {e}", file=sys.stderr)
        return 1
    batch = uuid.uuid4().hex[:12]
    futures = {}
    for task in tasks:
        future = client.submit(run_job, task["argv"], key=f"tavora-{batch}-line-{task['line']}", pure=False,
                               retries=args.retries)
        futures[future] = task["line"]
    for future in as_completed(futures):
        try:
            result = future.result()
        # The task's own error after its retries, a worker lost too often, or
        # the scheduler lost (which cancels every task).
        except (Exception, asyncio.CancelledError) as e:
            result = failure(e)
        result["line"] = futures[future]
        print(json.dumps(result), flush=True)
        future.release()
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
