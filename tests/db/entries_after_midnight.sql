-- Entries of a day posted after midnight: the audit trail and the
-- logbooks list them by their full time (after the day's last entries, not
-- before its first) and show their date, which is not the report's day.
\set QUIET on
\set ON_ERROR_STOP on
\set template DailyAuditTrail.rpt
\ir template_query.psql
\set audit_query :template_query
\set template rptDailyReports.rpt
\ir template_query.psql
\set logbook_query :template_query
BEGIN;
-- Two laboratory charges of 03/15/2012 like the fixture's first: one
-- posted late that evening, one after midnight.
INSERT INTO billing.charges (charge_id, business_date, posted_at, patient_type, patient_id,
       admission_id, visit_id, account_id, dept_code, revenue_code, quantity, hospital_fee, entered_by)
SELECT (SELECT max(charge_id) FROM billing.charges) + n, '2012-03-15', at, c.patient_type, c.patient_id,
       c.admission_id, c.visit_id, c.account_id, 'LB', 'LB001', 1, fee, 'NIGHT NURSE'
  FROM (SELECT * FROM billing.charges ORDER BY charge_id LIMIT 1) c,
       (VALUES (1, timestamp '2012-03-15 23:50', 111), (2, timestamp '2012-03-16 00:30', 222)) v(n, at, fee);
CREATE TEMP VIEW t AS SELECT * FROM reports.vw_audit_trail;
CREATE TEMP VIEW l AS SELECT * FROM reports.vw_daily_logbook;
CREATE TEMP TABLE queries AS SELECT :'audit_query'::text AS audit, :'logbook_query'::text AS logbook;

DO $$
DECLARE
    shown text;
BEGIN
    -- the audit trail's charges in the order printed, with their times
    EXECUTE format($q$SELECT string_agg(r.transaction_time || ' ' || r.amount, ', ' ORDER BY r.n)
                        FROM (SELECT q.*, row_number() OVER () AS n FROM (%s) q) r
                       WHERE r.section = 1$q$,
                   pg_temp.bind_template((SELECT audit FROM queries),
                                         '{"ReportDate": "2012-03-15", "PatientType": "A"}'))
       INTO shown;
    ASSERT shown LIKE '% 23:50 111.00, 03/16 00:30 222.00', 'the audit trail lists its charges as ' || shown;
    ASSERT shown NOT LIKE '00:30%', 'the audit trail opens with ' || shown;

    EXECUTE format($q$SELECT string_agg(r.posted_time || ' ' || r.hospital_fee, ', ' ORDER BY r.n)
                        FROM (SELECT q.*, row_number() OVER () AS n FROM (%s) q) r$q$,
                   pg_temp.bind_template((SELECT logbook FROM queries),
                                         '{"StartDate": "2012-03-15", "EndDate": "2012-03-15", "DeptCode": "LB"}'))
       INTO shown;
    ASSERT shown LIKE '% 23:50 111.00, 03/16 00:30 222.00', 'the laboratory logbook lists ' || shown;
END
$$;
ROLLBACK;
