#!/usr/bin/env bash
# The metrics of a real run pass promtool check metrics, and the documented alerts
# (dist/prometheus/purgell-alerts.yml) fire as docs/fleet.md says: promtool test rules.
#   test_alerts.sh SOURCE_DIR PURGELL
set -euo pipefail
source=$1 purgell=$2
command -v promtool >/dev/null || { echo "SKIP: promtool is not installed (scripts/setup.sh tests)"; exit 77; }
tmp=$(mktemp -d /tmp/purgell-alerts-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$tmp/work" "$tmp/metrics"
chmod 700 "$tmp/metrics"
touch "$tmp/work/a.tmp" "$tmp/work/keep.txt"
printf '[Directories]\n%s\n\n[FileNameMasks]\n*.tmp\n\n[Options]\nRecursiveDirs=1\nPreviewMode=0\n' "$tmp/work" >"$tmp/web.job"
"$purgell" --quiet --metrics "$tmp/metrics/purgell-web.prom" "$tmp/web.job" || fail "the LF job file did not run"
promtool check metrics <"$tmp/metrics/purgell-web.prom" || fail "promtool check metrics"
grep -q '^purgell_last_run_exit_status{job="web"} 0$' "$tmp/metrics/purgell-web.prom" || fail "exit status 0"

rules=$source/dist/prometheus/purgell-alerts.yml
promtool check rules "$rules" >/dev/null || fail "promtool check rules"
cp "$rules" "$tmp/rules.yml"
cat >"$tmp/tests.yml" <<'YAML'
rule_files: [rules.yml]
evaluation_interval: 1m
tests:
  # A failing run raises PurgellJobFailed; a run with refusals (1) does not.
  - interval: 1m
    input_series:
      - series: 'purgell_last_run_exit_status{job="web",instance="a:9100"}'
        values: '0 0 2 2'
      - series: 'purgell_last_run_exit_status{job="web",instance="b:9100"}'
        values: '1 1 1 1'
    alert_rule_test:
      - eval_time: 1m
        alertname: PurgellJobFailed
        exp_alerts: []
      - eval_time: 3m
        alertname: PurgellJobFailed
        exp_alerts:
          - exp_labels: {severity: warning, job: web, instance: "a:9100"}
            exp_annotations: {summary: "Purgell job web on a:9100 exited 2"}
  # A run two days and more ago is stale.
  - interval: 1h
    input_series:
      - series: 'purgell_last_run_start_time_seconds{job="web",instance="a:9100"}'
        values: '0x60'
    alert_rule_test:
      - eval_time: 47h
        alertname: PurgellJobStale
        exp_alerts: []
      - eval_time: 49h
        alertname: PurgellJobStale
        exp_alerts:
          - exp_labels: {severity: warning, job: web, instance: "a:9100"}
            exp_annotations: {summary: "Purgell job web on a:9100 has not run for two days"}
  # A machine whose node_exporter answers without a Purgell run, for an hour, is not run.
  - interval: 1m
    input_series:
      - series: 'purgell_last_run_start_time_seconds{job="web",instance="a:9100"}'
        values: '0x180'
      - series: 'up{job="node",instance="a:9100"}'
        values: '1x180'
      - series: 'up{job="node",instance="c:9100"}'
        values: '1x180'
    alert_rule_test:
      - eval_time: 30m
        alertname: PurgellJobNotRun
        exp_alerts: []
      - eval_time: 2h
        alertname: PurgellJobNotRun
        exp_alerts:
          - exp_labels: {severity: warning, job: node, instance: "c:9100"}
            exp_annotations: {summary: "No Purgell job has run on c:9100"}
YAML
(cd "$tmp" && promtool test rules tests.yml) || fail "promtool test rules"
echo "ok: alerts"
